# Stand-ins for the VMD commands that viewers/beadcast.vmd uses, for plain tclsh (VMD is not
# packaged for Debian). They keep the state the script changes (colour table, representations,
# atom radii) and reject the calls that VMD would reject, then print that state for the test.
#
#   tclsh vmd_standins.tcl STRUCTURE.gro SCRIPT
#
# The structure file's atoms become one molecule with VMD's default representation, as after
# "vmd STRUCTURE.gro TRAJECTORY.xtc"; SCRIPT is then sourced at global level, as "-e SCRIPT" does.
# Output, one fact a line, fields separated by tabs:
#   colour ID R G B            every "color change rgb"
#   rep STYLE COLOUR MATERIAL ATOMS   every representation left, ATOMS the indices it draws
#   radius INDEX R             every atom's radius
#   background ID              the ColorID of the background
#   pbc WORDS                  every "pbc" call

set standin(molid) 3   ;# not 0, so that a script that names molecule 0 instead of the top one fails
set standin(atoms) {}
set standin(reps) {}
set standin(colours) {}
set standin(pbc) {}
set standin(next) [list Lines Name all Opaque]
set standin(selections) 0
set standin(background) 16

proc standin_fail {message} {
    return -code error "VMD stand-in: $message"
}

proc standin_read_structure {path} {
    set handle [open $path r]
    set lines [split [read $handle] "\n"]
    close $handle
    set count [string trim [lindex $lines 1]]
    for {set i 0} {$i < $count} {incr i} {
        set line [lindex $lines [expr {$i + 2}]]
        lappend ::standin(atoms) [dict create resid [string trim [string range $line 0 4]] \
            resname [string trim [string range $line 5 9]] name [string trim [string range $line 10 14]] \
            radius 1.5]
    }
}

# The atom indices a selection text gives: "all", "resid N ...", "resname NAME ..." and
# "name NAME ...", which is all that the scripts need.
proc standin_select {text} {
    set words [regexp -all -inline {\S+} $text]
    set key [lindex $words 0]
    set values [lrange $words 1 end]
    if {$key eq "all" && [llength $words] == 1} {
        set values {}
    } elseif {$key ni {resid resname name} || [llength $values] == 0} {
        standin_fail "cannot evaluate the selection \"$text\""
    }
    set picked {}
    set index 0
    foreach atom $::standin(atoms) {
        if {$key eq "all" || [dict get $atom $key] in $values} {
            lappend picked $index
        }
        incr index
    }
    return $picked
}

proc standin_molid {word} {
    if {$word eq "top" || $word eq $::standin(molid)} {
        return $::standin(molid)
    }
    standin_fail "no molecule \"$word\""
}

proc standin_colour_id {word} {
    if {![string is integer -strict $word] || $word < 0 || $word > 1056} {
        standin_fail "no ColorID \"$word\""
    }
    return $word
}

proc molinfo {args} {
    if {$args eq "top"} {
        return $::standin(molid)
    }
    if {$args eq "list"} {
        return [list $::standin(molid)]
    }
    standin_fail "molinfo $args"
}

proc color {args} {
    if {[lrange $args 0 1] eq {Display Background} && [llength $args] == 3} {
        set ::standin(background) [standin_colour_id [lindex $args 2]]
        return
    }
    if {[lindex $args 0] ne "change" || [lindex $args 1] ne "rgb" || [llength $args] != 6} {
        standin_fail "color $args"
    }
    set id [standin_colour_id [lindex $args 2]]
    foreach value [lrange $args 3 5] {
        if {![string is double -strict $value] || $value < 0 || $value > 1} {
            standin_fail "color $args: $value is no colour component"
        }
    }
    dict set ::standin(colours) $id [lrange $args 3 5]
}

proc mol {command args} {
    switch -- $command {
        representation {
            set styles {Lines Bonds DynamicBonds HBonds Points VDW CPK Licorice Beads Dotted Solvent
                Trace Tube Ribbons NewRibbons Cartoon NewCartoon QuickSurf MSMS Surf VolumeSlice}
            if {[lindex $args 0] ni $styles} {
                standin_fail "no representation style \"[lindex $args 0]\""
            }
            foreach value [lrange $args 1 end] {
                if {![string is double -strict $value]} {
                    standin_fail "mol representation $args: $value is no number"
                }
            }
            lset ::standin(next) 0 $args
        }
        color {
            switch -- [lindex $args 0] {
                ColorID {
                    if {[llength $args] != 2} {
                        standin_fail "mol color $args"
                    }
                    standin_colour_id [lindex $args 1]
                }
                Name - Type - Element - ResName - ResID - Chain - Molecule - Beta - Occupancy - Index {
                    if {[llength $args] != 1} {
                        standin_fail "mol color $args"
                    }
                }
                default {
                    standin_fail "no colouring method \"[lindex $args 0]\""
                }
            }
            lset ::standin(next) 1 $args
        }
        selection {
            if {[llength $args] != 1} {
                standin_fail "mol selection takes one text, not: $args"
            }
            standin_select [lindex $args 0]
            lset ::standin(next) 2 [lindex $args 0]
        }
        material {
            if {[lindex $args 0] ni {Opaque Transparent BrushedMetal Diffuse Ghost Glass1 Glass2 Glass3
                    Glossy HardPlastic MetallicPastel Steel Translucent Edgy EdgyShiny EdgyGlass
                    Goodsell AOShiny AOChalky AOEdgy BlownGlass GlassBubble RTChrome}} {
                standin_fail "no material \"$args\""
            }
            lset ::standin(next) 3 [lindex $args 0]
        }
        addrep {
            if {[llength $args] != 1} {
                standin_fail "mol addrep $args"
            }
            standin_molid [lindex $args 0]
            lappend ::standin(reps) $::standin(next)
        }
        delrep {
            if {[llength $args] != 2} {
                standin_fail "mol delrep $args"
            }
            set rep [lindex $args 0]
            standin_molid [lindex $args 1]
            if {![string is integer -strict $rep] || $rep < 0 || $rep >= [llength $::standin(reps)]} {
                standin_fail "molecule has no representation $rep"
            }
            set ::standin(reps) [lreplace $::standin(reps) $rep $rep]
        }
        default {
            standin_fail "mol $command is not stood in for"
        }
    }
}

proc atomselect {molid text args} {
    if {[llength $args] != 0} {
        standin_fail "atomselect $molid $text $args"
    }
    standin_molid $molid
    set name "atomselect[incr ::standin(selections)]"
    set picked [standin_select $text]
    proc $name {command args} [format {
        set picked {%s}
        switch -- $command {
            num { return [llength $picked] }
            delete { rename %s {} }
            set {
                if {[llength $args] != 2 || [lindex $args 0] ne "radius"} {
                    standin_fail "atomselect set $args"
                }
                set values [lindex $args 1]
                if {[llength $values] != 1 && [llength $values] != [llength $picked]} {
                    standin_fail "atomselect set radius: [llength $values] values for [llength $picked] atoms"
                }
                set n 0
                foreach index $picked {
                    set value [expr {[llength $values] == 1 ? [lindex $values 0] : [lindex $values $n]}]
                    if {![string is double -strict $value] || $value <= 0} {
                        standin_fail "atomselect set radius $value"
                    }
                    lset ::standin(atoms) $index [dict replace [lindex $::standin(atoms) $index] radius $value]
                    incr n
                }
            }
            default { standin_fail "atomselect $command is not stood in for" }
        }
    } $picked $name]
    return $name
}

proc pbc {args} {
    lappend ::standin(pbc) $args
}

package provide pbctools 2.8

lassign $argv structure script
standin_read_structure $structure
lappend standin(reps) $standin(next)
if {[catch {uplevel #0 [list source $script]} message]} {
    puts stderr $::errorInfo
    exit 1
}

dict for {id rgb} $standin(colours) {
    puts [join [list colour $id {*}$rgb] "\t"]
}
foreach rep $standin(reps) {
    lassign $rep style colouring selection material
    puts [join [list rep $style $colouring $material [standin_select $selection]] "\t"]
}
set index 0
foreach atom $standin(atoms) {
    puts [join [list radius $index [dict get $atom radius]] "\t"]
    incr index
}
puts [join [list background $standin(background)] "\t"]
foreach call $standin(pbc) {
    puts [join [list pbc {*}$call] "\t"]
}
