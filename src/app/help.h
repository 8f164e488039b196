#pragma once

// The help screen, printed by the constructor.
class help {
public:
    help();
    virtual ~help() = default;
};
