// A demo system for beadcast-make-scenes that a DPD user recognises: a bilayer of amphiphilic
// chains in solvent, in a periodic box. Every frame is a function of the seed and the frame number
// alone, so that frames written apart, or again, are the same frames of one run.
#pragma once

#include <cstddef>
#include <vector>

namespace bilayer {

// One chain: a head of two beads (Red, Orange) and a tail of four (Yellow), bonded in that order.
constexpr int chain_beads = 6;
constexpr unsigned char chain_types[chain_beads] = {0, 1, 2, 2, 2, 2};
// Solvent beads are Blue.
constexpr unsigned char solvent_type = 4;
// The distance between bonded neighbours, as the chains are built; their wiggle changes it by at
// most bond_wiggle in each direction.
constexpr double bond_length = 0.5;
constexpr double bond_wiggle = 0.15;
// Beads per unit volume, the usual density of DPD, when the bead count is not given.
constexpr double density = 3.0;

struct Bead {
    double position[3];
    unsigned char type;
};

class System {
public:
    // The chains fill a square grid in each leaflet of a bilayer across x and y, in the middle of
    // the box in z; solvent beads fill the rest. beads < 0 fills the box at the density above;
    // otherwise the solvent makes up the count, which must leave room for the chains.
    System(const double box[3], long long beads, unsigned long long seed);

    // The chains' beads and then the solvent's, chain by chain in bond order, at the frame given,
    // each position inside the box.
    std::vector<Bead> frame(long long number) const;

    long long chains() const { return static_cast<long long>(chain_motion_.size()); }
    long long solvent() const { return static_cast<long long>(solvent_motion_.size()); }
    long long beads() const { return chain_beads * chains() + solvent(); }

    // Why the system cannot be built (a box too small, too few beads), or empty.
    const char* fault() const { return fault_; }

private:
    // A smooth, bounded wandering with a slow drift: offset(t) = drift t + amplitude sin(rate t + phase).
    struct Wander {
        double drift, amplitude, rate, phase;
        double at(double t) const;
    };
    struct ChainMotion {
        double anchor[2];   // the head's place in x and y at frame 0
        bool upper;         // leaflet: the head up (tail pointing down) or the head down
        Wander lateral[2];  // the head's wandering in x and y
        Wander tilt[2];     // the chain's lean away from z
        Wander wiggle[chain_beads][3];
    };
    struct SolventMotion {
        double start[3];
        Wander move[3];
    };

    double box_[3];
    double middle_ = 0;      // the bilayer's mid-plane in z
    double solvent_gap_ = 0; // solvent stays this far from the mid-plane
    std::vector<ChainMotion> chain_motion_;
    std::vector<SolventMotion> solvent_motion_;
    const char* fault_ = "";
};

} // namespace bilayer
