#include "convert/SceneSeries.h"

#include "util/Nfunction.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace beadcast {
namespace {

constexpr std::string_view prefix = "tarsel.";
constexpr std::string_view middle = ".con.";
constexpr std::string_view suffix = "000.pov";
constexpr std::int64_t int_max = std::numeric_limits<int>::max();
constexpr std::int64_t int_min = std::numeric_limits<int>::min();
// No product of two 32-bit values lies beyond this, 2^62.
constexpr std::int64_t largest_number = -int_min * -int_min;

bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string plain_digits(std::int64_t number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return std::string(digits, end);
}

struct Scene {
    std::int64_t number;
    bool rounded; // written in "%g" form beyond six digits, so standing for a few numbers
    int rank;     // the converter's preference of this name among those of its number
    std::string name;
};

// The number of a scene's name, when the converter builds that name: "%g" text of the number, or
// its plain digits. False for any other text ("01000", "1.0e+06", "2.5").
bool read_number(std::string_view text, Nfunction& convert, std::int64_t& number, bool& general, bool& rounded)
{
    if (text.empty())
        return false;
    const bool digits_only =
        std::all_of(text.begin() + (text.front() == '-' ? 1 : 0), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits_only) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size() || plain_digits(number) != text ||
            number > largest_number || number < -largest_number)
            return false;
        general = convert.Int_to_String(static_cast<double>(number)) == text;
        rounded = false;
        return true;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(std::abs(value) <= static_cast<double>(largest_number)) ||
        value != static_cast<double>(static_cast<std::int64_t>(value)))
        return false;
    number = static_cast<std::int64_t>(value);
    if (convert.Int_to_String(static_cast<double>(number)) != text)
        return false;
    general = true;
    rounded = true;
    return true;
}

// Run identifiers that are numbers first, in their order, then the others as text.
bool run_before(const std::string& a, const std::string& b)
{
    const auto number = [](const std::string& text, long long& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    long long left = 0, right = 0;
    const bool a_number = number(a, left), b_number = number(b, right);
    if (a_number != b_number)
        return a_number;
    if (a_number && left != right)
        return left < right;
    return a < b;
}

// Every divisor of n (n > 0), largest first. Factors are sought up to a bound that keeps the
// search short; a cofactor left above it is taken as a prime, which can only hide divisors.
std::vector<std::int64_t> divisors(std::int64_t n)
{
    std::vector<std::pair<std::int64_t, int>> factors;
    for (std::int64_t p = 2; p <= n / p && p <= (1 << 21); ++p) {
        int power = 0;
        while (n % p == 0) {
            n /= p;
            ++power;
        }
        if (power)
            factors.emplace_back(p, power);
    }
    if (n > 1)
        factors.emplace_back(n, 1);
    std::vector<std::int64_t> all{1};
    for (const auto& [p, power] : factors) {
        const std::size_t before = all.size();
        std::int64_t times = 1;
        for (int k = 0; k < power; ++k) {
            times *= p;
            for (std::size_t i = 0; i < before; ++i)
                all.push_back(all[i] * times);
        }
    }
    std::sort(all.rbegin(), all.rend());
    return all;
}

// The frame whose product with the jump the converter writes as `text`, the one nearest the number
// the text shows; false when there is none in the 32-bit range.
bool frame_of_rounded(std::int64_t shown, std::int64_t jump, const std::string& text, Nfunction& convert,
                      std::int64_t& frame)
{
    const std::int64_t near = shown / jump - (shown % jump < 0 ? 1 : 0);
    for (const std::int64_t candidate : {near, near + 1, near - 1, near + 2}) {
        if (candidate < int_min || candidate > int_max)
            continue;
        if (convert.Int_to_String(static_cast<double>(candidate * jump)) == text) {
            frame = candidate;
            return true;
        }
    }
    return false;
}

// The run identifier and the scene of a folder's entry `name`, where it is a scene the converter
// reads; false for any other entry.
bool scene_in_listing(const std::string& folder, std::string_view name, Nfunction& convert, std::string& run,
                      Scene& scene)
{
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    int compression = 0;
    if (ends_with(name, ".gz"))
        compression = 1;
    else if (ends_with(name, ".zst"))
        compression = 2;
    std::string_view stem = name.substr(0, name.size() - (compression == 1 ? 3 : compression == 2 ? 4 : 0));
    if (!ends_with(stem, suffix))
        return false;
    stem.remove_suffix(suffix.size());
    stem.remove_prefix(prefix.size());
    // The number holds no ".con.", the run identifier may.
    const std::size_t split = stem.rfind(middle);
    if (split == std::string_view::npos)
        return false;
    std::int64_t number = 0;
    bool general = false, rounded = false;
    if (!read_number(stem.substr(split + middle.size()), convert, number, general, rounded))
        return false;
    // What the reader takes: a compressed scene is a regular file, a plain one may be a pipe.
    struct stat info {};
    const std::string path = folder + "/" + std::string(name);
    if (::stat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || (compression == 0 && S_ISFIFO(info.st_mode))))
        return false;
    // The converter's preference among the names of one number, the best first: the "%g" name,
    // the plain-digit one, then the "%g" name compressed with gzip, with zstd, and the same of
    // the plain-digit one.
    const int rank = compression == 0 ? (general ? 0 : 1) : 2 + (general ? 0 : 2) + (compression - 1);
    run = std::string(stem.substr(0, split));
    scene = Scene{number, rounded, rank, std::string(name)};
    return true;
}

// The series of one run's scenes, by number: its first and last names, and the -b, -e and -j that
// read them all.
SceneSeries series_of(const std::string& run, const std::map<std::int64_t, Scene>& scenes, Nfunction& convert)
{
    SceneSeries series;
    series.run = run;
    series.scenes = scenes.size();
    series.first_name = scenes.begin()->second.name;
    series.last_name = scenes.rbegin()->second.name;
    std::vector<std::int64_t> exact, rounded;
    for (const auto& [number, scene] : scenes)
        (scene.rounded ? rounded : exact).push_back(number);
    std::vector<std::int64_t> frames;
    series.jump = SceneSeries::fitting_jump(exact, rounded, convert, frames);
    series.reachable = series.jump != 0;
    if (series.reachable) {
        const auto [low, high] = std::minmax_element(frames.begin(), frames.end());
        series.first = *low;
        series.last = *high;
    }
    return series;
}

} // namespace

std::int64_t SceneSeries::fitting_jump(const std::vector<std::int64_t>& exact, const std::vector<std::int64_t>& rounded,
                                       Nfunction& convert, std::vector<std::int64_t>& frames)
{
    std::int64_t common = 0;
    for (const std::int64_t number : exact)
        common = std::gcd(common, number);
    // Rounded numbers alone: their own values are products the converter writes as they are.
    if (common == 0)
        for (const std::int64_t number : rounded)
            common = std::gcd(common, number);
    if (common == 0) {
        // Every number is 0: frame 0 of any jump.
        frames.assign(exact.size() + rounded.size(), 0);
        return 1;
    }
    std::vector<std::string> texts;
    for (const std::int64_t number : rounded)
        texts.push_back(convert.Int_to_String(static_cast<double>(number)));
    for (const std::int64_t jump : divisors(common)) {
        if (jump > int_max)
            continue;
        frames.clear();
        bool fits = true;
        for (const std::int64_t number : exact) {
            frames.push_back(number / jump);
            fits = fits && frames.back() >= int_min && frames.back() <= int_max;
        }
        for (std::size_t i = 0; fits && i < rounded.size(); ++i) {
            std::int64_t frame = 0;
            fits = frame_of_rounded(rounded[i], jump, texts[i], convert, frame);
            frames.push_back(frame);
        }
        if (fits)
            return jump;
    }
    frames.clear();
    return 0;
}

std::vector<SceneSeries> SceneSeries::in_folder(const std::string& folder, Nfunction& convert, int& error)
{
    // Each run's scenes by number, the name the converter prefers for each.
    std::map<std::string, std::map<std::int64_t, Scene>> runs;
    DIR* listing = ::opendir(folder.c_str());
    error = listing ? 0 : errno;
    if (!listing)
        return {};
    // The end of the listing and a failed read of it both give no entry; only the failure sets errno.
    for (const dirent* entry; errno = 0, (entry = ::readdir(listing));) {
        std::string run;
        Scene found{};
        if (!scene_in_listing(folder, entry->d_name, convert, run, found))
            continue;
        auto& scenes = runs[run];
        const auto [at, added] = scenes.emplace(found.number, found);
        if (!added && found.rank < at->second.rank)
            at->second = found;
    }
    error = errno;
    ::closedir(listing);

    std::vector<SceneSeries> all;
    for (const auto& [run, scenes] : runs)
        all.push_back(series_of(run, scenes, convert));
    std::sort(all.begin(), all.end(), [](const SceneSeries& a, const SceneSeries& b) { return run_before(a.run, b.run); });
    return all;
}

} // namespace beadcast
