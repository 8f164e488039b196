#include "bilayer.h"

#include <cmath>
#include <random>

namespace bilayer {

namespace {

// Chains stand on a square grid of about this spacing in each leaflet; the two leaflets' grids are
// shifted by half a spacing against each other.
constexpr double grid_spacing = 0.9;
// The tail ends of the two leaflets stay this far from the mid-plane, and the solvent this far
// beyond the heads.
constexpr double tail_gap = 0.3;
constexpr double solvent_margin = 0.5;
constexpr double chain_length = (chain_beads - 1) * bond_length;

// Each bead's wiggle, per axis: bonded neighbours then differ by at most 2 sqrt(3) times it,
// which keeps every bond within bond_wiggle of its length.
constexpr double wiggle_amplitude = 0.04;

double wrap(double value, double length)
{
    const double inside = std::fmod(value, length);
    return inside < 0 ? inside + length : inside;
}

} // namespace

double System::Wander::at(double t) const
{
    return drift * t + amplitude * std::sin(rate * t + phase);
}

System::System(const double box[3], long long beads, unsigned long long seed)
{
    for (int axis = 0; axis < 3; ++axis)
        box_[axis] = box[axis];
    middle_ = box_[2] / 2;
    solvent_gap_ = tail_gap + chain_length + solvent_margin;
    const long long across[2] = {static_cast<long long>(box_[0] / grid_spacing),
                                 static_cast<long long>(box_[1] / grid_spacing)};
    if (across[0] < 2 || across[1] < 2 || !(box_[2] > 2 * solvent_gap_ + 1)) {
        fault_ = "the bilayer needs a box of at least 1.8 in x and y and more than 7.6 in z";
        return;
    }
    const long long chain_count = 2 * across[0] * across[1];
    const long long total = beads < 0 ? std::llround(density * box_[0] * box_[1] * box_[2]) : beads;
    if (total < chain_beads * chain_count) {
        fault_ = "too few beads for the bilayer's chains in this box (--beads, or leave it out to fill the box)";
        return;
    }

    std::mt19937_64 random(seed * 1000003ULL);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const double pi = std::acos(-1.0);
    const auto wander = [&](double drift, double amplitude, double slowest, double fastest) {
        return Wander{uniform(-drift, drift), uniform(0, amplitude), uniform(slowest, fastest), uniform(0, 2 * pi)};
    };
    const double spacing[2] = {box_[0] / static_cast<double>(across[0]), box_[1] / static_cast<double>(across[1])};
    for (int leaflet = 0; leaflet < 2; ++leaflet) {
        for (long long i = 0; i < across[0]; ++i) {
            for (long long j = 0; j < across[1]; ++j) {
                ChainMotion chain{};
                chain.upper = leaflet == 0;
                const double shift = leaflet == 0 ? 0.25 : 0.75;
                chain.anchor[0] = (static_cast<double>(i) + shift) * spacing[0];
                chain.anchor[1] = (static_cast<double>(j) + shift) * spacing[1];
                for (Wander& lateral : chain.lateral)
                    lateral = wander(0.03, 0.25, 0.3, 0.8);
                for (Wander& lean : chain.tilt)
                    lean = wander(0, 0.3, 0.2, 0.6);
                for (auto& bead : chain.wiggle)
                    for (Wander& axis : bead)
                        axis = wander(0, wiggle_amplitude, 0.5, 1.5);
                chain_motion_.push_back(chain);
            }
        }
    }
    const double solvent_height = box_[2] - 2 * solvent_gap_;
    for (long long bead = 0; bead < total - chain_beads * chain_count; ++bead) {
        SolventMotion solvent{};
        solvent.start[0] = uniform(0, box_[0]);
        solvent.start[1] = uniform(0, box_[1]);
        solvent.start[2] = uniform(0, solvent_height);
        for (Wander& axis : solvent.move)
            axis = wander(0.1, 0.2, 0.3, 1.0);
        solvent_motion_.push_back(solvent);
    }
}

std::vector<Bead> System::frame(long long number) const
{
    const double t = static_cast<double>(number);
    std::vector<Bead> beads;
    beads.reserve(static_cast<std::size_t>(this->beads()));
    for (const ChainMotion& chain : chain_motion_) {
        // The head first, the tail toward the mid-plane, leaning as the chain's tilt says.
        double direction[3] = {chain.tilt[0].at(t), chain.tilt[1].at(t), chain.upper ? -1.0 : 1.0};
        const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + 1.0);
        for (double& component : direction)
            component /= length;
        const double tail_end = middle_ + (chain.upper ? tail_gap : -tail_gap);
        const double head[3] = {chain.anchor[0] + chain.lateral[0].at(t), chain.anchor[1] + chain.lateral[1].at(t),
                                tail_end - direction[2] * chain_length};
        for (int k = 0; k < chain_beads; ++k) {
            Bead bead{};
            bead.type = chain_types[k];
            for (int axis = 0; axis < 3; ++axis) {
                const double place = head[axis] + k * bond_length * direction[axis] + chain.wiggle[k][axis].at(t);
                bead.position[axis] = wrap(place, box_[axis]);
            }
            beads.push_back(bead);
        }
    }
    // The solvent flows through the periodic box, out of the top and in at the bottom, but never
    // into the bilayer: over the height that the bilayer leaves, its z turns back at either face
    // of the bilayer.
    const double solvent_height = box_[2] - 2 * solvent_gap_;
    for (const SolventMotion& solvent : solvent_motion_) {
        Bead bead{};
        bead.type = solvent_type;
        bead.position[0] = wrap(solvent.start[0] + solvent.move[0].at(t), box_[0]);
        bead.position[1] = wrap(solvent.start[1] + solvent.move[1].at(t), box_[1]);
        const double height =
            solvent_height - std::fabs(wrap(solvent.start[2] + solvent.move[2].at(t), 2 * solvent_height) - solvent_height);
        bead.position[2] = wrap(middle_ + solvent_gap_ + height, box_[2]);
        beads.push_back(bead);
    }
    return beads;
}

} // namespace bilayer
