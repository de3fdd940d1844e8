// Writes bench/RESULTS.md from one run: the JSON of bench_import, the JSON
// of every bench_frame process, the pictures they saved and the callgrind
// profiles of the frame. Every ratio is taken between figures of that same
// run.
//
// bench_report out=RESULTS.md import=IMPORT.json frames=DIR [notes=NOTES.md]
//              [picture=VARIANT:LIGHTS:NOW.ppm:VARIANT.ppm]... [callgrind=VARIANT:LIGHTS:FRAMES:FILE]...
// bench_report moving-out=MOVING-LIGHTS.md moving=THREADS:FILE...
//   writes only the moving-lights table, from bench_moving_lights's JSON
//   of each rasteriser-thread setting
//
// DIR holds one JSON file per bench_frame process; each names its variant
// and rasteriser threads in its context, and a figure is the median over the
// processes (rounds) of the same variant, threads and light count.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The benchmark library writes a NaN as a bare word (the spread of a counter
// that is 0 in every repetition), which is not JSON: it is read as null.
json readJson(const std::string& path) {
    // The file is taken in as text, because the replacement below has to run before the parser
    // sees it. A file that cannot be opened throws, and so does text that is still not JSON
    // afterwards; main turns both into its error message and exit status 1.
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    // The pattern wants the word directly after a colon and optional blanks, so a quoted string
    // that starts with such a word is left alone. The closing \b makes the match fall through from
    // inf to infinity when the longer word is there, instead of leaving half of it behind.
    const std::regex bare(R"((:\s*)-?(nan|NaN|inf|Inf|infinity|Infinity)\b)");
    // $1 puts back the colon and its blanks and drops a minus sign, so `"cv": -nan` reaches the
    // parser as `"cv": null`.
    return json::parse(std::regex_replace(text.str(), bare, "$1null"));
}

// Cuts at each separator and keeps empty parts between two of them, but a separator at the very
// end adds no part: "a//b" gives a, an empty string and b, while "a/" gives a alone. An empty
// string gives an empty vector. The callers that need a fixed number of parts check the size
// themselves.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        out.push_back(part);
    return out;
}

// Fixed-point text with the given number of digits. The buffer bounds the length, so a longer
// number would be cut off rather than overrun it. A NaN comes out as the word nan, which is why
// tables that can lack a figure test for it or go through blankIfNaN.
std::string fmt(double v, int digits = 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// The rounding is for the reader alone. The targets compare the unrounded quotient, so a figure of
// 1.304 is printed as 1.30x and still misses a limit of 1.3.
std::string ratio(double v) { return fmt(v, 2) + "x"; }

// A table cell for a figure that a run may lack: empty when it is NaN.
std::string blankIfNaN(double v, const std::string& text) { return std::isnan(v) ? std::string() : text; }

// Rounds to a whole number and inserts commas from the right, so that an insertion does not shift
// the places still to come. 1234567 has seven digits: the comma at 4 gives 1234,567 and the one at
// 1 gives 1,234,567. The loop stops before position 0, so 123 gets no leading comma.
std::string withThousands(double v) {
    std::string s = fmt(v, 0);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(std::size_t(i), ",");
    return s;
}

// Brings an entry's wall-clock time to milliseconds, so that entries registered with different
// units can be divided by one another. 2,500,000 ns gives 2.5, 2,500 us the same. An entry without
// a time or a unit throws.
double toMs(const json& b) {
    const double t = b.at("real_time").get<double>();
    const std::string unit = b.at("time_unit").get<std::string>();
    if (unit == "ns")
        return t / 1e6;
    if (unit == "us")
        return t / 1e3;
    if (unit == "s")
        return t * 1e3;
    // Reached for "ms", and also for a unit string that none of the tests knows, whose number then
    // passes through unchanged.
    return t;
}

// Name components -> benchmark entry. With repetitions, the median
// aggregate stands for the benchmark; without, its one run.
std::map<std::string, json> byName(const json& doc, std::size_t parts) {
    // The key is the first `parts` components of the run name, which drops the arguments and
    // suffixes the library appends. With parts = 1, "StillLights/298/real_time" becomes
    // "StillLights"; with parts = 2, "Frame/32/real_time" becomes "Frame/32". A name with fewer
    // components is used whole.
    std::map<std::string, json> out;
    // Tells for a key whether the stored entry is a median. Looking up a new key creates it as
    // false, so the first plain run of a benchmark is let in.
    std::map<std::string, bool> fromMedian;
    for (const json& b : doc.at("benchmarks")) {
        // The mere presence of the key drops the entry. A benchmark that failed is thus missing
        // from the map, and the tables treat it like one that was not run.
        if (b.contains("error_occurred"))
            continue;
        // Mean, standard deviation and the other aggregates are neither a median nor an iteration
        // and fall out at the next test. An entry that states no run_type counts as a plain run.
        const bool median = b.value("run_type", "") == "aggregate" && b.value("aggregate_name", "") == "median";
        if (!median && b.value("run_type", "iteration") != "iteration")
            continue;
        const std::vector<std::string> p = split(b.at("run_name").get<std::string>(), '/');
        std::string key;
        for (std::size_t i = 0; i < parts && i < p.size(); ++i)
            key += (i ? "/" : "") + p[i];
        // A median replaces whatever is stored, and a plain run is stored as long as no median is
        // there. So the order of the entries in the file does not matter once a median exists;
        // without one, the last plain run of the key stays.
        if (median || !fromMedian[key]) {
            out[key] = b;
            fromMedian[key] = median;
        }
    }
    return out;
}

// The largest repetition count among the entries, at least 1, for the sentences that tell the
// reader how many runs a median stands for.
int repetitions(const json& doc) {
    int n = 1;
    for (const json& b : doc.at("benchmarks"))
        n = std::max(n, b.value("repetitions", 1));
    return n;
}

// A path as seen from the checkout: the shared test data beside it, or the
// benchmark's build directory inside it.
std::string shortPath(const std::string& path) {
    // The marks are tried in this order and the first one found wins. The result starts one
    // character after the match, which skips its leading slash: "/work/../shared/a.obj" becomes
    // "../shared/a.obj", and "/work/build-x/b.obj" becomes "build-x/b.obj". A path with neither
    // mark is returned whole.
    for (const char* mark : {"/../shared/", "/build-"}) {
        const std::size_t at = path.find(mark);
        if (at != std::string::npos)
            return path.substr(at + 1);
    }
    return path;
}

// A missing key becomes the word "unknown" in the report, while a document without any context
// object throws. The value has to be a string, as the library writes the custom context.
std::string context(const json& doc, const std::string& key) {
    const json& c = doc.at("context");
    return c.contains(key) ? c.at(key).get<std::string>() : "unknown";
}

// Exclusive instruction counts of a callgrind profile, by ELF object and by
// function. Cost lines right after a "calls=" line are the callee's inclusive
// cost and are skipped; names are compressed as "(id) name" on first use.
struct Profile {
    // Sum of the exclusive costs. Call costs are kept out of it, as they contain cost that the
    // callee's own lines already bring in, so the total counts an instruction once.
    double total = 0;
    // The first two maps and `self` split the same total in different ways. byFunction keeps
    // functions of the same name in two ELF objects apart, while `self` adds them up under the
    // bare name, which is the form the call edges use.
    std::map<std::string, double> byObject;
    std::map<std::string, double> byFunction; // "function  [object]"
    std::map<std::string, double> self;       // by function name alone
    // Inclusive cost of the calls from one function to another.
    std::map<std::pair<std::string, std::string>, double> calls;
    // A function's own fn= line sets its object and may overwrite it; being called enters an
    // object just for a name not yet known. That gives functions seen solely as callees an object
    // too.
    std::map<std::string, std::string> objectOf; // function -> ELF object

    // A function's own cost plus the inclusive cost of its calls to other functions. The edge to
    // itself is left out, because a recursive call's cost is already in the function's own lines
    // and its other edges. With 100 of its own, 400 in a callee and 50 on the edge to itself, the
    // result is 500. An unknown name gives 0.
    double inclusive(const std::string& fn) const {
        double sum = self.count(fn) ? self.at(fn) : 0.0;
        for (const auto& [edge, ir] : calls)
            if (edge.first == fn && edge.second != fn)
                sum += ir;
        return sum;
    }
    double callCost(const std::string& from, const std::string& to) const {
        const auto it = calls.find({from, to});
        return it != calls.end() ? it->second : 0.0;
    }
    // The full name of the first function whose name starts with `prefix`.
    std::string find(const std::string& prefix) const {
        // Names are visited in sorted order, so the first match is the alphabetically first one. A
        // prefix that ends in an opening parenthesis pins the whole function name and keeps longer
        // names with the same start out.
        for (const auto& [fn, ir] : self)
            if (fn.rfind(prefix, 0) == 0)
                return fn;
        // A function can appear as a callee without a cost line of its own in `self`, so the call
        // edges are searched next. An empty result tells the caller that the profile lacks the
        // function.
        for (const auto& [edge, ir] : calls)
            if (edge.second.rfind(prefix, 0) == 0)
                return edge.second;
        return "";
    }
};

// Reads the profile line by line as a small state machine: ob= and fn= lines set where the
// following costs belong, cob=, cfn= and calls= lines describe a call, and a cost line is booked
// to whichever of the two is current. Header lines and file names match no branch and are passed
// over.
Profile readCallgrind(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    Profile prof;
    // Objects and functions are numbered separately in the format, so "(1)" in an ob= line and
    // "(1)" in an fn= line are different names and need a table each.
    std::map<std::string, std::string> objects, functions;
    const auto name = [](std::map<std::string, std::string>& table, const std::string& rest) {
        // A name written without an id is used as it stands and is not remembered.
        if (rest.empty() || rest[0] != '(')
            return rest;
        const std::size_t close = rest.find(')');
        const std::string id = rest.substr(0, close + 1);
        // Text after the parenthesis defines the id; the +2 steps over the parenthesis and the
        // blank. "(12) foo" stores foo under "(12)" and returns it, and a later bare "(12)" skips
        // this step and finds foo in the table.
        if (close + 1 < rest.size())
            table[id] = rest.substr(close + 2);
        return table[id];
    };
    // The question marks stand for cost that comes before the first ob= or fn= line. classify
    // knows no such object and counts it with the driver.
    std::string object = "???", function = "???", callee, calleeObject;
    bool afterCall = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        const char c = line[0];
        // Cost lines begin with a position, which is a number or, in callgrind's compressed form,
        // a step relative to the line before, written with +, - or *. The position itself is not
        // used, so the relative forms need no decoding.
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*') {
            // The second field is read as the cost, which holds for a profile with one position
            // column and the instruction count as its first event: "16 400" adds 400. A line with
            // a position and no cost has nothing to add.
            const std::vector<std::string> f = split(line, ' ');
            if (f.size() < 2)
                continue;
            const double ir = std::stod(f[1]);
            // This line carries the callee's inclusive cost, so it goes to the edge between the
            // two functions and not to `self` or the total. The sum collects several call sites of
            // the same pair.
            if (afterCall) {
                afterCall = false;
                prof.calls[{function, callee}] += ir;
                // Callgrind leaves out the callee's object when it is the caller's own, hence the
                // fallback to the current object. emplace keeps an object that is already recorded
                // for the name.
                prof.objectOf.emplace(callee, calleeObject.empty() ? object : calleeObject);
                // A cob= line holds for one call. Without the reset, the next call inside the same
                // object would inherit it and its callee could be classified wrongly.
                calleeObject.clear();
                continue;
            }
            prof.self[function] += ir;
            prof.total += ir;
            prof.byObject[object] += ir;
            prof.byFunction[function + "  [" + object + "]"] += ir;
        } else if (line.rfind("ob=", 0) == 0) {
            object = name(objects, line.substr(3));
        } else if (line.rfind("cob=", 0) == 0 || line.rfind("cfob=", 0) == 0) {
            // Both spellings name the object of the function about to be called; cutting at the
            // equals sign copes with their different lengths.
            calleeObject = name(objects, line.substr(line.find('=') + 1));
        } else if (line.rfind("fn=", 0) == 0) {
            // The object line precedes the functions it covers, so `object` is already the right
            // one when the function is entered here.
            function = name(functions, line.substr(3));
            prof.objectOf[function] = object;
        } else if (line.rfind("cfn=", 0) == 0) {
            // Callees share the table with fn= lines, since an id first defined in either kind of
            // line may be used by the other.
            callee = name(functions, line.substr(4));
        } else if (line.rfind("calls=", 0) == 0) {
            afterCall = true;
        }
    }
    return prof;
}

// Whom an ELF object's instructions are charged to. Runtime needs care: our code and the driver
// both call the C library, so its cost cannot be assigned by object alone. outsideDriver and
// callgrindTable take it from the call edges that start in Ours instead.
enum class Share { Ours, Runtime, Loader, Driver };

// Ours: the benchmark binaries (bench_frame and its baselines), which link
// the renderer statically.
Share classify(const std::string& object) {
    // Only the file name counts, so a library is recognised wherever it is installed. For a path
    // without a slash the search returns npos, npos + 1 wraps to 0 and the whole string is kept.
    const std::string base = object.substr(object.find_last_of('/') + 1);
    if (base.rfind("bench_frame", 0) == 0)
        return Share::Ours;
    // The entries are fragments, matched anywhere in the file name, so that a version suffix does
    // not matter: libm.so.6 matches "libm.so".
    for (const char* lib : {"libc.so", "libc-", "libstdc++", "libm.so", "libgcc_s", "ld-linux"})
        if (base.find(lib) != std::string::npos)
            return Share::Runtime;
    for (const char* lib : {"libepoxy", "libglfw", "libGLdispatch", "libGLX.so", "libGL.so"})
        if (base.find(lib) != std::string::npos)
            return Share::Loader;
    // The driver is what remains: its many libraries, code without a known object and anything the
    // two lists do not name. A new library that belongs to the runtime or the loader therefore has
    // to be added above, or its cost moves into the driver's column.
    return Share::Driver;
}

// One callgrind= argument. main fills it by position in braces, so the order of the fields is part
// of its use. `frames` is the number of measured frames the profile covers, and the per-frame
// figures divide by it.
struct CallgrindRun {
    std::string variant;
    int lights = 0;
    int frames = 0;
    Profile profile;
};

// Two pictures of the same frame, as bench_frame --picture saves them: the
// program's and a baseline variant's.
struct PicturePair {
    // One picture= argument, filled by position like CallgrindRun. The two strings are paths; the
    // pictures are opened when the targets table is written.
    std::string variant;
    int lights = 0;
    std::string now, baseline;
};

// Pixels that differ between two binary PPM files of the same size; -1 when
// either cannot be read or the sizes differ.
long differingPixels(const std::string& a, const std::string& b) {
    // Returns the raw pixel bytes, or an empty vector for a file that cannot be opened, has
    // another magic word or ends early. A read that falls short sets the stream's fail state,
    // which the return line tests.
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        // Exactly one whitespace byte separates the header from the pixels. Skipping blanks in
        // general would also swallow leading pixel bytes whose values happen to be whitespace
        // characters.
        in.get();
        std::vector<char> rgb(static_cast<std::size_t>(w) * h * 3);
        in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
        return in && magic == "P6" ? rgb : std::vector<char>{};
    };
    const std::vector<char> x = read(a), y = read(b);
    if (x.empty() || x.size() != y.size())
        return -1;
    long n = 0;
    // The channels of a pixel lie next to each other, so the step is 3 and a pixel counts once
    // however many of its channels differ: (10, 20, 30) against (10, 21, 31) adds 1. An 800 x 600
    // picture has 1,440,000 bytes and 480,000 pixels.
    for (std::size_t i = 0; i < x.size(); i += 3)
        n += x[i] != y[i] || x[i + 1] != y[i + 1] || x[i + 2] != y[i + 2];
    return n;
}

// Takes its argument by value, because it sorts it. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives the
// mean of the middle two, 2.5. No values give NaN, the report's sign for a figure that was not
// measured.
double median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The frame benchmark's processes: for each variant and rasteriser-thread
// setting, the runs of each benchmark ("Frame/32", "FramePasses/300"), one
// per process.
class FrameRuns {
public:
    // Files one process's document under its variant and thread setting. byName first reduces the
    // document to one entry per benchmark, so a process adds one value to each median however many
    // repetitions it ran itself.
    void add(const json& doc) {
        const json& c = doc.at("context");
        // A document that names no variant is the program's own, and one that names no thread
        // setting ran with all threads, so the defaults give the key "now|all".
        const std::string key = c.value("variant", "now") + "|" + c.value("rasteriser_threads", "all");
        for (const auto& [name, b] : byName(doc, 2))
            runs[key][name].push_back(b);
        // The first document supplies the machine and date for the header.
        if (first.is_null())
            first = doc;
    }
    bool empty() const { return runs.empty(); }
    const json& anyDoc() const { return first; }

    // figure and processes ask this first, and so their at() lookups cannot throw for a
    // combination that was not run.
    bool has(const std::string& variant, const std::string& threads, const std::string& name) const {
        const auto it = runs.find(variant + "|" + threads);
        return it != runs.end() && it->second.count(name) != 0;
    }
    // The median over the processes of a counter, or of the wall-clock time
    // per iteration in milliseconds for "ms"; NaN when nothing was run.
    double figure(const std::string& variant, const std::string& threads, const std::string& name,
                  const std::string& field = "ms") const {
        // The NaN runs on through the sums and quotients built from it. Callers can therefore
        // write a whole formula first and test its result once, instead of checking each input.
        if (!has(variant, threads, name))
            return NAN;
        std::vector<double> values;
        // "ms" stands for the entry's own time, converted from its unit. Other fields are counters
        // and are read as they were stored, with no unit conversion.
        for (const json& b : runs.at(variant + "|" + threads).at(name))
            values.push_back(field == "ms" ? toMs(b) : b.value(field, NAN));
        return median(values);
    }
    std::size_t processes(const std::string& variant, const std::string& threads, const std::string& name) const {
        return has(variant, threads, name) ? runs.at(variant + "|" + threads).at(name).size() : 0;
    }
    // The thread settings present, "all" first.
    std::vector<std::string> threadSettings() const {
        // The keys come out of the map sorted and a setting appears once per variant, hence the
        // search before it is added. The setting is what follows the first bar, so a variant's
        // name must not contain one.
        std::vector<std::string> out;
        for (const auto& [key, unused] : runs) {
            const std::string t = key.substr(key.find('|') + 1);
            if (std::find(out.begin(), out.end(), t) == out.end())
                out.push_back(t);
        }
        // The bar-separated keys sort "2" before "all". The stable partition moves "all" to the
        // front and leaves the order of the others as it was.
        std::stable_partition(out.begin(), out.end(), [](const std::string& t) { return t == "all"; });
        return out;
    }

private:
    // Outer key "variant|threads", inner key the benchmark with its light count, then one entry
    // per process.
    std::map<std::string, std::map<std::string, std::vector<json>>> runs;
    json first;
};

// The rows of the frame tables. The targets, the growth ratios and the cost per primitive name 2
// and 300 themselves, so changing this list does not change them, and the runs must still hold
// those two counts.
const int lightCounts[] = {2, 32, 300};

std::string threadsLabel(const std::string& t) { return t == "all" ? "all rasteriser threads" : "LP_NUM_THREADS=" + t; }

// Builds the same two-part key that FrameRuns::add stores, such as "FramePasses/300".
std::string frameName(const char* family, int lights) { return std::string(family) + "/" + std::to_string(lights); }

// Turns the collected runs into one Markdown text. The sections append to the shared stream `out`
// and look up their figures by name; most leave out a row, a cell or the whole section when the
// run lacks its data. write() is meant for one call per object, since a second would append the
// report again, and notesPath has to be set before it.
class Report {
public:
    // The parameters have the members' names, and importDoc the parameter has been moved from by
    // the time `imports` is built, hence this->importDoc. Import entries are keyed by three
    // components: family, importer and file label.
    Report(json importDoc, FrameRuns frames, std::vector<PicturePair> pictures, std::vector<CallgrindRun> runs)
        : importDoc(std::move(importDoc)), frames(std::move(frames)), pictures(std::move(pictures)),
          runs(std::move(runs)), imports(byName(this->importDoc, 3)) {}

    // The order is the order of the document. frameTable opens the "## Frame" heading, and the
    // tables from designTable to heapTable write "###" headings beneath it, so they have to stay
    // between frameTable and callgrindTable.
    std::string write() {
        header();
        targets();
        importTable();
        sceneTable();
        peakTable();
        dedupTable();
        polygonTable();
        frameTable();
        designTable();
        bulbTable();
        primitiveTable();
        lightLoopTable();
        heapTable();
        callgrindTable();
        notes();
        return out.str();
    }

private:
    // The import benchmark lists its files in the context under "input/LABEL". The labels are cut
    // out here, 6 being the length of the prefix, and then serve as the last component of the
    // entry names.
    std::vector<std::string> inputs() const {
        std::vector<std::string> labels;
        for (const auto& [key, value] : importDoc.at("context").items())
            if (key.rfind("input/", 0) == 0)
                labels.push_back(key.substr(6));
        // The generated mesh first, the real files after it.
        std::stable_partition(labels.begin(), labels.end(), [](const std::string& l) { return l == "generated-1M"; });
        return labels;
    }

    bool has(const std::map<std::string, json>& m, const std::string& k) const { return m.count(k) != 0; }
    // Throws for an entry that does not exist, unlike the frame figures, which turn into NaN.
    // Callers check with has() before they ask for a file's figures.
    double importMs(const std::string& importer, const std::string& input) const {
        return toMs(imports.at("Import/" + importer + "/" + input));
    }
    // Figures of the program's own renderer ("now").
    double now(const std::string& threads, const char* family, int lights, const std::string& field = "ms") const {
        return frames.figure("now", threads, frameName(family, lights), field);
    }

    void header() {
        // The machine is described from the frame benchmark's first document; the import document
        // contributes its number of repetitions. The count of processes is taken from the
        // program's 2-light frame and stands for all frame figures in the text.
        const json& frameDoc = frames.anyDoc();
        out << "# Benchmark results\n\n"
            << "Written by `scripts/bench.sh` from one run on " << context(frameDoc, "date") << ". "
            << "Every ratio below is between figures of this same run. Each import figure is the median of "
            << repetitions(importDoc)
            << " repetitions, which the benchmark library ran interleaved in random order. Each frame figure is the "
               "median of " << frames.processes("now", "all", "Frame/2")
            << " processes, one per round: a process builds one renderer with one number of lights, as the "
               "program does, and times its frames; the script runs every variant, thread setting and light count "
               "once per round, in a new random order each round, so that a change in the machine's load during "
               "the run does not fall on one side of a ratio only.\n\n"
            << "| machine | |\n|---|---|\n"
            << "| CPU | " << context(frameDoc, "cpu_model") << " |\n"
            << "| cores | " << context(frameDoc, "cores") << " |\n"
            << "| GL_RENDERER | " << context(frameDoc, "gl_renderer") << " |\n"
            << "| GL_VERSION | " << context(frameDoc, "gl_version") << " |\n"
            << "| Google Benchmark library | built as " << frameDoc.at("context").value("library_build_type", "?")
            << " (Debian's package; its own loop overhead is negligible at these times) |\n\n";
    }

    // Computes each target from the run's figures and writes one row with the measured value and
    // the verdict. A target whose figures are missing gets no row, so a partial run makes a
    // shorter table and not a failed target.
    void targets() {
        out << "## Targets\n\n| target | measured | met |\n|---|---|---|\n";
        for (const std::string& in : inputs()) {
            // Both import targets need the three importers on the same file. The test comes first
            // because importMs throws for a missing entry.
            if (!has(imports, "Import/parseOBJ/" + in) || !has(imports, "Import/tinyobj_LoadObj/" + in) ||
                !has(imports, "Import/assimp_ReadFile/" + in))
                continue;
            const double ours = importMs("parseOBJ", in), bare = importMs("tinyobj_LoadObj", in),
                         assimp = importMs("assimp_ReadFile", in);
            // Lower is better here and higher is better in the next row, so the quotients are
            // turned round. With 100 ms for the bare parse, 125 ms for parseOBJ and 300 ms for
            // Assimp, the rows read 1.25x of LoadObj and 2.40x faster, both met.
            row("parseOBJ within 1.3x of the bare parse, " + in, ratio(ours / bare) + " of LoadObj",
                ours <= 1.3 * bare);
            row("parseOBJ at least 2x faster than Assimp, " + in, ratio(assimp / ours) + " faster", assimp >= 2 * ours);
        }
        for (const std::string& t : frames.threadSettings()) {
            const std::string with = ", " + threadsLabel(t);
            // NaN when either light count is missing for this thread setting. The same quotient is
            // held against two limits, 2 here and 3 further down, so 2.4 fails the first row and
            // meets the second.
            const double frame = now(t, "Frame", 300) / now(t, "Frame", 2);
            if (!std::isnan(frame))
                row("300 lights at most 2x the frame time of 2 lights" + with, ratio(frame), frame <= 2.0);
            const double lighting = lightingGrowth("now", t);
            const double fullLighting = lightingGrowth("full-loop", t);
            // The share of the growth that the lights' own terms make unavoidable, relative to the
            // 2-light pass. It is printed beside the measured growth for comparison and does not
            // enter the verdict.
            const double lightingFloor = lightingFloorMs(t) / lightingMs("now", t, 2);
            if (!std::isnan(lighting))
                row("lighting pass with its tile lists at 300 lights within 2x of its time at 2" + with,
                    ratio(lighting) + (std::isnan(fullLighting) ? "" : " (full loop: " + ratio(fullLighting)) +
                        (std::isnan(lightingFloor) ? "" : "; floor at this picture: " + ratio(lightingFloor)) +
                        (std::isnan(fullLighting) ? "" : ")"),
                    lighting <= 2.0);
            // A quotient below 1 means that the tile lists pay off even at 2 lights. The verdict
            // leaves 5% of room, as do the other rows that say "no slower".
            const double fewLights = lightingMs("now", t, 2) / lightingMs("full-loop", t, 2);
            if (!std::isnan(fewLights))
                row("lighting pass at 2 lights no slower than the full loop's (within 5%)" + with,
                    ratio(fewLights) + " of it", fewLights <= 1.05);
            const double bulbs = now(t, "FramePasses", 300, "bulbs_ms") / now(t, "FramePasses", 2, "bulbs_ms");
            if (!std::isnan(bulbs))
                row("bulb pass at 300 lights within 3x of its time at 2 lights" + with, ratio(bulbs), bulbs <= 3.0);
            // Both figures come from the split frame. The waits at its splits change the total, so
            // dividing by the plain frame time would mix two different measurements. The printed
            // percentage is rounded: a share of 0.204 shows as 20% and misses the limit of 0.2.
            const double share = now(t, "FramePasses", 300, "bulbs_ms") / now(t, "FramePasses", 300);
            if (!std::isnan(share))
                row("bulb pass at most a fifth of the 300-light frame" + with, fmt(100 * share, 0) + "%",
                    share <= 0.2);
            const double two = now(t, "Frame", 2) / frames.figure("per-light-bulbs", t, "Frame/2");
            if (!std::isnan(two))
                row("2-light frame no slower than the per-light baseline's (within 5%)" + with, ratio(two) + " of it",
                    two <= 1.05);
            const double bulbsAgainstLighting = now(t, "FramePasses", 300, "bulbs_ms") / lightingMs("now", t, 300);
            // The floor depends on the instanced baselines, which a run may lack. In that case
            // just the parenthesis disappears and the row keeps its verdict.
            const double floorAgainstLighting = bulbFloor("now", t) / lightingMs("now", t, 300);
            if (!std::isnan(bulbsAgainstLighting))
                row("bulb pass at 300 lights no slower than the lighting pass at 300 lights" + with,
                    ratio(bulbsAgainstLighting) + " of it" +
                        blankIfNaN(floorAgainstLighting,
                                   " (floor of its primitives: " + ratio(floorAgainstLighting) + ")"),
                    bulbsAgainstLighting <= 1.0);
            if (!std::isnan(frame))
                row("300-light frame at most 3x the 2-light frame" + with, ratio(frame), frame <= 3.0);
            const double twoInstanced = now(t, "Frame", 2) / frames.figure("instanced-bulbs", t, "Frame/2");
            if (!std::isnan(twoInstanced))
                row("2-light frame no slower than the instanced baseline's (within 5%)" + with,
                    ratio(twoInstanced) + " of it", twoInstanced <= 1.05);
        }
        // The profiles have no thread setting in their key, so this target stands outside the loop
        // over the settings.
        const double few = outsideDriver("now", 2), many = outsideDriver("now", 300);
        if (!std::isnan(few) && !std::isnan(many))
            row("instructions per frame outside the driver, 300 lights within 2x of 2 lights",
                ratio(many / few) + " (per-light baseline: " +
                    ratio(outsideDriver("per-light-bulbs", 300) / outsideDriver("per-light-bulbs", 2)) +
                    "; building the tile lists, upload included, takes " +
                    withThousands(tileListBuilding("now", 300)) + " of the 300-light frame's " +
                    withThousands(many) + ")",
                many <= 2 * few);
        // The import benchmark provides these entries, with the CPU count in the name. Dividing by
        // the one-thread build at the same CPU count leaves the parse threads as the difference
        // between the two sides.
        for (const std::string& scene : scenes()) {
            const double all = firstFrameMs("now", "all", scene) / firstFrameMs("one_thread", "all", scene);
            if (!std::isnan(all))
                row("first frame of the large OBJ scene " + scene + " at most 0.35x of the one-thread parse's, all CPUs",
                    ratio(all), all <= 0.35);
            const double two = firstFrameMs("now", "2", scene) / firstFrameMs("one_thread", "2", scene);
            if (!std::isnan(two))
                row("first frame of the large OBJ scene " + scene + " no slower than the one-thread parse's, 2 CPUs",
                    ratio(two), two <= 1.0);
        }
        pictureRows();
        // This row is written by hand instead of through row(), because its last cell names where
        // the map is used instead of a plain yes or no. It is left out when no map qualifies.
        const std::string fastest = fastestExactMap("generated-1M");
        if (!fastest.empty())
            out << "| fastest de-duplication map that never merged distinct vertices (1M mesh) | " << fastest
                << " | " << (fastest == "FlatTagged" ? "kept in src/import/ObjMesh.cpp" : "**not** the one in src/import/ObjMesh.cpp")
                << " |\n";
        out << "\n";
    }

    // One row per baseline variant whose frames were saved beside the program's.
    void pictureRows() {
        // The pictures of one variant at several light counts are gathered into a single row, in
        // the order of the variants' names.
        std::map<std::string, std::pair<std::string, bool>> byVariant; // measured, all the same
        for (const PicturePair& p : pictures) {
            // try_emplace creates an empty text and `true` the first time a variant turns up and
            // leaves an existing entry alone. The two names are references into the map, so the
            // changes below stay in it.
            auto& [measured, same] = byVariant.try_emplace(p.variant, "", true).first->second;
            // Pieces are joined with commas, for example "2 lights: 0 pixels differ, 300 lights:
            // unreadable". An unreadable pair is -1 and so fails the test for 0 below; once one
            // pair fails, the variant's verdict stays false.
            const long n = differingPixels(p.now, p.baseline);
            measured += (measured.empty() ? "" : ", ") + std::to_string(p.lights) + " lights: " +
                        (n < 0 ? std::string("unreadable") : std::to_string(n) + " pixels differ");
            same = same && n == 0;
        }
        // A variant with this suffix was compared before the bulbs were drawn. The suffix is cut
        // off for the row's text, so "full-loop@before-bulbs" is reported as the full-loop
        // baseline with the narrower claim.
        const std::string beforeBulbs = "@before-bulbs";
        for (const auto& [variant, result] : byVariant) {
            const std::size_t at = variant.find(beforeBulbs);
            if (at == std::string::npos)
                row("frames byte-identical to the " + variant + " baseline's", result.first, result.second);
            else
                row("frames up to the bulb pass byte-identical to the " + variant.substr(0, at) + " baseline's",
                    result.first, result.second);
        }
    }

    // Text goes into the cells as it is given. A vertical bar inside it would open another column,
    // so callers must not pass one.
    void row(const std::string& what, const std::string& measured, bool met) {
        out << "| " << what << " | " << measured << " | " << (met ? "yes" : "**no**") << " |\n";
    }

    // Looks for the lowest time among the maps that kept all distinct vertices apart. An empty
    // `best` marks that nothing is chosen yet, as bestMs starts at 0 and could not be beaten; on
    // equal times the map listed first stays.
    std::string fastestExactMap(const std::string& in) const {
        std::string best;
        double bestMs = 0;
        for (const char* m : {"OrderedHash32", "UnorderedValues", "FlatKeys", "FlatTagged"}) {
            const std::string key = std::string("Dedup/") + m + "/" + in;
            // One wrongly joined vertex rules a map out, however fast it is. An entry that reports
            // no such counter is taken to have merged none.
            if (!has(imports, key) || imports.at(key).value("merged", 0.0) != 0.0)
                continue;
            const double ms = toMs(imports.at(key));
            if (best.empty() || ms < bestMs) {
                best = m;
                bestMs = ms;
            }
        }
        return best;
    }

    void importTable() {
        out << "## Import\n\n"
            << "Milliseconds per import (wall clock), side by side on each file. `parseOBJ` is the importer's CPU half "
               "(parse, de-duplicate, cut ranges); `loadOBJtoScene` adds the Scene, the textures (every one the white "
               "fallback here) and the buffer upload, ended by glFinish; Assimp runs `ReadFile` with "
               "aiProcess_Triangulate | aiProcess_JoinIdenticalVertices.\n\n"
            << "| file | triangles | MiB | LoadObj | parseOBJ | parseOBJ / LoadObj | loadOBJtoScene | "
               "loadOBJtoScene / LoadObj | Assimp | Assimp / parseOBJ |\n"
            << "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& in : inputs()) {
            // The parseOBJ entry decides whether the file gets a row. The other three importers
            // are then read with at(), so a run that imported the file with parseOBJ has to hold
            // them as well.
            if (!has(imports, "Import/parseOBJ/" + in))
                continue;
            const json& p = imports.at("Import/parseOBJ/" + in);
            const double bare = importMs("tinyobj_LoadObj", in), ours = importMs("parseOBJ", in),
                         whole = importMs("loadOBJtoScene", in), assimp = importMs("assimp_ReadFile", in);
            out << "| " << in << " | " << withThousands(p.value("triangles", 0.0)) << " | "
                << fmt(p.value("file_MiB", 0.0), 1) << " | " << fmt(bare, 1) << " | " << fmt(ours, 1) << " | "
                << ratio(ours / bare) << " | " << fmt(whole, 1) << " | " << ratio(whole / bare) << " | "
                << fmt(assimp, 1) << " | " << ratio(assimp / ours) << " |\n";
        }
        const json& c = importDoc.at("context");
        // The note is optional, and the sentence is left out without it. The list of files below
        // comes from the context as well and so names a file even when it has no row above.
        if (c.contains("note_testdata"))
            out << "\nReal files: " << c.at("note_testdata").get<std::string>() << ".\n";
        out << "\nFiles: ";
        bool first = true;
        for (const std::string& in : inputs()) {
            out << (first ? "" : "; ") << in << " = `" << shortPath(c.at("input/" + in).get<std::string>()) << "`";
            first = false;
        }
        out << ". The generated mesh is written into the build directory by the benchmark and not committed.\n\n";
    }

    // Scenes are listed in the context under "scene/LABEL", separate from the input files, so a
    // scene gets its own tables and no row in the import table.
    std::vector<std::string> scenes() const {
        std::vector<std::string> labels;
        for (const auto& [key, value] : importDoc.at("context").items())
            if (key.rfind("scene/", 0) == 0)
                labels.push_back(key.substr(6));
        return labels;
    }

    // Composes the entry's name, for example "FirstFrame/now_2_cpus/LABEL". The pointer leads into
    // `imports` and stays valid because that map is not changed after construction; nullptr says
    // that the combination was not run.
    const json* firstFrame(const std::string& variant, const std::string& cpus, const std::string& scene) const {
        const auto b = imports.find("FirstFrame/" + variant + "_" + cpus + "_cpus/" + scene);
        return b == imports.end() ? nullptr : &b->second;
    }
    double firstFrameMs(const std::string& variant, const std::string& cpus, const std::string& scene) const {
        const json* b = firstFrame(variant, cpus, scene);
        return b != nullptr ? toMs(*b) : std::nan("");
    }

    void sceneTable() {
        if (scenes().empty())
            return;
        out << "## Large scenes: parse and first frame\n\n"
            << "`parseOBJ` on one thread (the parse as it was before it went onto worker threads), on two and on all "
               "the machine's; milliseconds per parse. The first frame is timed from the spawn of a fresh process, "
               "which opens its context, builds the renderer on the scene (import, textures, programs) and draws "
               "one frame, ended by glFinish: `now` is this program, `one thread` the same program built with one "
               "parse thread (`bench_import_one_thread`). With 2 CPUs the process confines itself to two CPUs, so "
               "that the parse sizes its threads to them, and sets LP_NUM_THREADS=2. Each figure, its parts and the peak "
               "resident set are medians over the benchmark's repetitions.\n\n"
            << "| scene | parse, 1 thread | 2 threads | all | all / 1 thread | Assimp ReadFile |\n"
            << "|---|---|---|---|---|---|\n";
        for (const std::string& scene : scenes()) {
            // The one-thread parse is the reference of the row, so a scene without it is passed
            // over here. It can still appear in the first-frame table below, which looks up its
            // own entries.
            if (!has(imports, "Import/parseOBJ_1thread/" + scene))
                continue;
            const double one = importMs("parseOBJ_1thread", scene), all = importMs("parseOBJ", scene);
            out << "| " << scene << " | " << fmt(one, 1) << " | " << fmt(importMs("parseOBJ_2threads", scene), 1)
                << " | " << fmt(all, 1) << " | " << ratio(all / one) << " | "
                << fmt(importMs("assimp_ReadFile", scene), 1) << " |\n";
        }
        out << "\n| scene | CPUs | variant | first frame ms | vs one thread | start-up to context | renderer | frame | "
               "peak MiB |\n|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& scene : scenes())
            for (const char* cpus : {"all", "2"})
                for (const char* variant : {"one_thread", "now"}) {
                    // Rows are compared with the one-thread build at the same number of CPUs, so
                    // the one_thread row itself reads 1.00x. Placing it before "now" puts the
                    // reference above the figure that is judged by it.
                    const json* b = firstFrame(variant, cpus, scene);
                    if (b == nullptr)
                        continue;
                    out << "| " << scene << " | " << cpus << " | " << variant << " | " << fmt(toMs(*b), 0) << " | "
                        << ratio(toMs(*b) / firstFrameMs("one_thread", cpus, scene)) << " | "
                        << fmt(b->value("start_up_ms", 0.0), 0) << " | " << fmt(b->value("renderer_ms", 0.0), 0)
                        << " | " << fmt(b->value("frame_ms", 0.0), 0) << " | " << fmt(b->value("peak_MiB", 0.0), 0)
                        << " |\n";
                }
        const json& c = importDoc.at("context");
        if (c.contains("note_first_frame_baseline"))
            out << "\nBaseline: " << c.at("note_first_frame_baseline").get<std::string>() << ".\n";
        out << "\n";
    }

    void peakTable() {
        out << "## Peak memory of one import\n\n"
            << "Each importer runs once in a child process of its own; the figure is the growth of its peak resident "
               "set (VmHWM) over the import, in MiB. For `loadOBJtoScene` the child first opens its GL context and "
               "imports a cube, so that the driver's start-up is not counted; llvmpipe keeps buffer storage in "
               "ordinary memory, so the upload's copy is counted.\n\n"
            << "| file | LoadObj | parseOBJ | parseOBJ, 1 thread | loadOBJtoScene | Assimp |\n|---|---|---|---|---|---|\n";
        const json& c = importDoc.at("context");
        for (const std::string& in : inputs()) {
            out << "| " << in;
            // The order of the importers has to match the column titles above, since the cells
            // carry no names.
            for (const char* i : {"tinyobj_LoadObj", "parseOBJ", "parseOBJ_1thread", "loadOBJtoScene", "assimp_ReadFile"}) {
                const std::string key = std::string("peak/") + i + "/" + in;
                // The value holds two numbers, the peak before and after the import, in units that
                // 1024 turns into MiB: "20480 71680" gives 50.0. Anything but two parts, a missing
                // key included, prints "failed", which keeps the row at its full width.
                const std::vector<std::string> v =
                    c.contains(key) ? split(c.at(key).get<std::string>(), ' ') : std::vector<std::string>{};
                out << " | "
                    << (v.size() == 2 ? fmt((std::stod(v[1]) - std::stod(v[0])) / 1024.0, 1) : std::string("failed"));
            }
            out << " |\n";
        }
        out << "\n";
    }

    void dedupTable() {
        out << "## De-duplication maps\n\n"
            << "The same parser output (parsed once, outside the timing) turned into one vertex set and index array "
               "by each map; milliseconds per run. `merged` counts vertices that a map joined although their values "
               "differ. OrderedHash32 is the ordered map keyed by the 32-bit cut of hash_combine, kept only as a "
               "reference point because it can merge distinct vertices; FlatTagged is the table in src/import/ObjMesh.cpp.\n\n"
            << "| file | map | ms | vs fastest | vertices | merged |\n|---|---|---|---|---|---|\n";
        for (const std::string& in : inputs()) {
            // A first pass finds the lowest time, so that the second can print each map against
            // it; 0 means none found yet. Maps that merged distinct vertices take part here,
            // unlike in fastestExactMap, so the 1.00x row need not be the map named in the
            // targets.
            double best = 0;
            for (const char* m : {"OrderedHash32", "UnorderedValues", "FlatKeys", "FlatTagged"}) {
                const std::string key = std::string("Dedup/") + m + "/" + in;
                if (has(imports, key) && (best == 0 || toMs(imports.at(key)) < best))
                    best = toMs(imports.at(key));
            }
            for (const char* m : {"OrderedHash32", "UnorderedValues", "FlatKeys", "FlatTagged"}) {
                const std::string key = std::string("Dedup/") + m + "/" + in;
                if (!has(imports, key))
                    continue;
                const json& b = imports.at(key);
                out << "| " << in << " | " << m << " | " << fmt(toMs(b), 2) << " | " << ratio(toMs(b) / best) << " | "
                    << withThousands(b.value("vertices", 0.0)) << " | " << withThousands(b.value("merged", 0.0))
                    << " |\n";
            }
        }
        out << "\n";
    }

    void polygonTable() {
        out << "## Polygon cutting\n\n"
            << "One face of n corners round the unit circle, cut by `PolygonTriangulator` alone (no parsing), beside "
               "the former clipper that rescanned every remaining corner for each cut (measured up to 10,000 "
               "corners only); nanoseconds per corner, and the cutter's figure against its own at 1,000 corners. "
               "Convex: the fan from corner 0; star: every other corner pulled in to 0.6; jagged: each corner at a "
               "random radius from 0.5 to 1.\n\n"
            << "| face | corners | ns per corner | vs 1,000 corners | rescanning, ns per corner |\n"
            << "|---|---|---|---|---|\n";
        for (const char* shape : {"convex", "star", "jagged"}) {
            // The figure at 1,000 corners is the divisor of the shape's other rows, so a shape
            // without it is left out entirely.
            const std::string base = std::string("Polygon/cut/") + shape + "-1000";
            if (!has(imports, base))
                continue;
            const double first = imports.at(base).value("ns_per_corner", 0.0);
            // The counts are text because they are part of the entry names; stod turns them into
            // numbers for printing.
            for (const char* n : {"1000", "10000", "100000", "1000000"}) {
                const std::string cut = std::string("Polygon/cut/") + shape + "-" + n;
                // The rescanning clipper has no entries for large faces, and a dash fills its cell
                // there. A missing figure of the cutter itself drops the row.
                const std::string rescan = std::string("Polygon/rescan/") + shape + "-" + n;
                if (!has(imports, cut))
                    continue;
                // Time per corner stays level when the cutting grows in proportion to the corners.
                // 200 ns at 1,000 corners and 220 ns at 1,000,000 would read 1.10x.
                const double ns = imports.at(cut).value("ns_per_corner", 0.0);
                out << "| " << shape << " | " << withThousands(std::stod(n)) << " | " << fmt(ns, 0) << " | "
                    << ratio(ns / first) << " | "
                    << (has(imports, rescan) ? fmt(imports.at(rescan).value("ns_per_corner", 0.0), 0) : "—")
                    << " |\n";
            }
        }
        out << "\n";
    }

    void frameTable() {
        out << "## Frame\n\n"
            << "The real `Renderer` on the demo scene, 800 x 600, under Xvfb. Lights beyond the renderer's own two "
               "are taken from the pool with `Light::getNew()`: radii 0.05-0.3, scattered through x in [-0.6, 0.6], "
               "y in [-0.5, 0.5], z in [0.4, 1.5] around the blob, one in four a 70-degree spot, from a fixed seed. "
               "`Frame` is `frame()` then glFinish. `FramePasses` is the same frame split at the calls that open "
               "each pass (the three glUseProgram calls and the depth blit, hooked through libepoxy's entry "
               "points), with a glFinish at each split, so each column holds its pass's CPU and driver time; the "
               "extra waits make its total a little different from `Frame`. Milliseconds.\n\n"
            << "| rasteriser threads | lights | ms per frame | vs 2 lights | split total | uploads | geometry | "
               "lighting | depth copy | bulbs |\n|---|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& t : frames.threadSettings())
            for (int n : lightCounts) {
                // A row needs the plain frame and the split one, since it shows both. A thread
                // setting that ran a single light count still gets that row.
                if (std::isnan(now(t, "Frame", n)) || std::isnan(now(t, "FramePasses", n)))
                    continue;
                out << "| " << t << " | " << n << " | " << fmt(now(t, "Frame", n), 2) << " | "
                    << ratio(now(t, "Frame", n) / now(t, "Frame", 2)) << " | " << fmt(now(t, "FramePasses", n), 2);
                // The counters are named here in the order of the columns. Changing one side means
                // changing the other.
                for (const char* pass : {"uploads_ms", "geometry_ms", "lighting_ms", "depth_copy_ms", "bulbs_ms"})
                    out << " | " << fmt(now(t, "FramePasses", n, pass), 3);
                out << " |\n";
            }
        out << "\n";
    }

    void bulbTable() {
        if (!frames.has("per-light-bulbs", "all", "Frame/2"))
            return;
        out << "### The bulb pass against the former per-light drawing\n\n"
            << "The same benchmark built with the former bulb pass (`bench/PerLightBulbs.cpp` in place of "
               "`src/render/Bulbs.cpp`: one bulb and one polygon-mode wireframe sphere drawn per light, with per-light "
               "uniforms, node moves and material blocks) and run with its shaders (`bench/per-light-bulbs/`). "
               "Milliseconds; \"now\" is the program's pass.\n\n"
            << "| rasteriser threads | lights | frame, now | frame, per light | speed-up | bulbs, now | bulbs, per "
               "light | speed-up | bulbs vs 2 lights, now | per light | bulbs' share of the split frame, now |\n"
               "|---|---|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& t : frames.threadSettings())
            for (int n : lightCounts) {
                // The second letter b marks the per-light baseline: f and fb are whole frames, b
                // and bb bulb passes, and bb2 is the baseline's bulb pass at 2 lights.
                const double f = now(t, "Frame", n), fb = frames.figure("per-light-bulbs", t, frameName("Frame", n));
                const double b = now(t, "FramePasses", n, "bulbs_ms"),
                             bb = frames.figure("per-light-bulbs", t, frameName("FramePasses", n), "bulbs_ms");
                const double bb2 = frames.figure("per-light-bulbs", t, "FramePasses/2", "bulbs_ms");
                if (std::isnan(f) || std::isnan(fb) || std::isnan(b) || std::isnan(bb))
                    continue;
                // The speed-ups divide the baseline by the program, so a number above 1 means that
                // the program is faster. The two growth columns divide each side by its own
                // 2-light pass, and the share is taken within the split frame.
                out << "| " << t << " | " << n << " | " << fmt(f, 2) << " | " << fmt(fb, 2) << " | " << ratio(fb / f)
                    << " | " << fmt(b, 3) << " | " << fmt(bb, 3) << " | " << ratio(bb / b) << " | "
                    << ratio(b / now(t, "FramePasses", 2, "bulbs_ms")) << " | " << ratio(bb / bb2) << " | "
                    << fmt(100 * b / now(t, "FramePasses", n), 0) << "% |\n";
            }
        out << "\n";
    }

    // What the bulb pass pays per primitive, from the instanced baseline,
    // which draws every light's full bulb and sphere: its pass without range
    // spheres (the bulbs' triangles alone) against itself at 2 lights, and
    // its pass with them against the pass without them (the spheres' line
    // segments).
    struct PrimitiveCost {
        // NaN until computed, and still NaN when a baseline is missing, so a floor built from
        // these rates is recognised as unknown.
        double perTriangle = NAN, perSegment = NAN; // milliseconds
    };
    // Worked example: if the bare pass grows from 1 ms to 7 ms while its triangles grow from 2,000
    // to 302,000, a triangle costs 6 / 300,000 = 0.00002 ms. If the pass with spheres then takes
    // 15.64 ms for 432,000 segments, a segment costs 8.64 / 432,000 = 0.00002 ms.
    PrimitiveCost primitiveCost(const std::string& t) const {
        const auto bare = [&](int n, const std::string& f) {
            return frames.figure("instanced-no-spheres", t, frameName("FramePasses", n), f);
        };
        const auto full = [&](int n, const std::string& f) {
            return frames.figure("instanced-bulbs", t, frameName("FramePasses", n), f);
        };
        PrimitiveCost c;
        // Subtracting the 2-light figures on both sides removes the part of the pass that does not
        // grow with the lights, which a plain quotient would spread over the triangles.
        c.perTriangle = (bare(300, "bulbs_ms") - bare(2, "bulbs_ms")) /
                        (bare(300, "bulb_triangles") - bare(2, "bulb_triangles"));
        // Both variants draw the same bulbs at 300 lights, so the difference leaves the spheres,
        // and no 2-light figure is needed to cancel the fixed part.
        c.perSegment = (full(300, "bulbs_ms") - bare(300, "bulbs_ms")) / full(300, "sphere_segments");
        return c;
    }
    // The least a variant's 300-light bulb pass can take at these costs: the
    // primitives it drew, with nothing for the draws or the state around them.
    double bulbFloor(const std::string& variant, const std::string& t) const {
        // Multiplies what the variant drew by the rates of this thread setting. At 0.00002 ms for
        // either kind, 100,000 triangles and 50,000 segments give 2 + 1 = 3 ms. A variant without
        // these counters gives NaN.
        const PrimitiveCost c = primitiveCost(t);
        const auto drawn = [&](const std::string& f) {
            return frames.figure(variant, t, frameName("FramePasses", 300), f);
        };
        return c.perTriangle * drawn("bulb_triangles") + c.perSegment * drawn("sphere_segments");
    }

    void primitiveTable() {
        if (!frames.has("instanced-no-spheres", "all", "FramePasses/2"))
            return;
        out << "### What the bulb pass pays per primitive\n\n"
            << "llvmpipe runs vertex processing, primitive set-up and binning on the application thread, so the bulb "
               "pass follows the number of primitives it draws, not the number of draw calls. The rates come from "
               "the instanced baseline, which draws every light's full bulb and 1,440-segment sphere: the same "
               "benchmark with `Light::showRangeSpheres` off draws its bulbs alone; the time per triangle is its "
               "growth from 2 to 300 lights over the triangles added, the time per line segment the 300-light pass "
               "with the spheres less the pass without them, over the segments. The primitives are those the "
               "pass's draws asked for (counted at its instanced draw calls, per frame). The floor is what a "
               "design's 300-light primitives cost at those rates, with nothing for draws, state or what the "
               "segments' length adds, against the lighting pass at 300 lights.\n\n"
            << "| rasteriser threads | design | lights | bulb triangles | sphere segments | bulb pass, ms | us per "
               "triangle | us per segment | floor at 300 lights, ms | floor vs the lighting pass |\n"
               "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& t : frames.threadSettings()) {
            // The rates are a property of the thread setting and not of the design, so they are
            // computed once and applied to the designs below.
            const PrimitiveCost c = primitiveCost(t);
            for (const char* variant : {"instanced-no-spheres", "instanced-bulbs", "no-range-spheres", "now"})
                for (int n : lightCounts) {
                    const auto figure = [&](const std::string& f) {
                        return frames.figure(variant, t, frameName("FramePasses", n), f);
                    };
                    if (std::isnan(figure("bulbs_ms")))
                        continue;
                    out << "| " << t << " | " << variant << " | " << n << " | "
                        << withThousands(figure("bulb_triangles")) << " | " << withThousands(figure("sphere_segments"))
                        << " | " << fmt(figure("bulbs_ms"), 3) << " | ";
                    // The floor is defined for 300 lights, so the rates and the floor stand in
                    // that row; the others get four empty cells to keep the column count. The
                    // factor 1000 turns milliseconds into microseconds.
                    if (n == 300)
                        out << fmt(1000 * c.perTriangle, 3) << " | " << fmt(1000 * c.perSegment, 3) << " | "
                            << fmt(bulbFloor(variant, t), 1) << " | "
                            << ratio(bulbFloor(variant, t) / lightingMs("now", t, 300)) << " |\n";
                    else
                        out << " | | | |\n";
                }
        }
        out << "\n";
    }

    // The bulb pass in each design measured, side by side.
    void designTable() {
        if (!frames.has("instanced-bulbs", "all", "FramePasses/2"))
            return;
        out << "### The bulb pass in each design\n\n"
            << "The program's pass (\"now\": three levels of detail of the bulb, lights off screen left out, range "
               "spheres as shared segments of 16 down to 4 rings and meridians by their size on screen) beside the "
               "range spheres traced per pixel over their footprints (`bench/TracedRangeSpheres.cpp`, "
               "`bench/traced-spheres/`, with the program's bulbs), the instanced pass before this one (every "
               "light's full bulb and its UV sphere's 1,440 triangle edges, `bench/InstancedBulbs.cpp`, "
               "`bench/instanced-bulbs/`) and the per-light pass before that. Bulb-pass milliseconds, the lighting "
               "pass of the program (tile lists included) for scale, and whole frames.\n\n"
            << "| rasteriser threads | lights | bulbs, now | traced spheres | instanced | per light | lighting, now | "
               "bulbs / lighting, now | frame, now | frame, instanced | frame vs 2 lights, now |\n"
               "|---|---|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& t : frames.threadSettings())
            for (int n : lightCounts) {
                const auto bulbs = [&](const char* variant) {
                    return frames.figure(variant, t, frameName("FramePasses", n), "bulbs_ms");
                };
                // The program's own figure is enough for a row. A baseline that was not run at
                // this setting prints nan in its column.
                if (std::isnan(bulbs("now")))
                    continue;
                out << "| " << t << " | " << n << " | " << fmt(bulbs("now"), 3) << " | "
                    << fmt(bulbs("traced-spheres"), 3) << " | " << fmt(bulbs("instanced-bulbs"), 3) << " | "
                    << fmt(bulbs("per-light-bulbs"), 3) << " | " << fmt(lightingMs("now", t, n), 3) << " | "
                    << ratio(bulbs("now") / lightingMs("now", t, n)) << " | " << fmt(now(t, "Frame", n), 2) << " | "
                    << fmt(frames.figure("instanced-bulbs", t, frameName("Frame", n)), 2) << " | "
                    << ratio(now(t, "Frame", n) / now(t, "Frame", 2)) << " |\n";
            }
        out << "\n";
    }

    // The lighting segment of a variant's split frame, with the building of
    // the tile lists where the variant timed it (the frame builds them
    // before its passes); milliseconds.
    double lightingMs(const std::string& variant, const std::string& threads, int lights) const {
        // Variants without a TileLists benchmark, such as one that has no lists to time apart, add
        // 0. A missing lighting figure is not covered up in this way: it stays NaN in the sum.
        // With 8.0 ms of lighting and 0.4 ms for the lists the result is 8.4.
        const double lists = frames.figure(variant, threads, frameName("TileLists", lights));
        return frames.figure(variant, threads, frameName("FramePasses", lights), "lighting_ms") +
               (std::isnan(lists) ? 0.0 : lists);
    }
    double lightingGrowth(const std::string& variant, const std::string& threads) const {
        return lightingMs(variant, threads, 300) / lightingMs(variant, threads, 2);
    }

    // What the lights' terms cost the pass: the program's pass less the same
    // pass that visits the same lights without evaluating them.
    double termsMs(const std::string& threads, int lights) const {
        // Both sides include their lists where these were timed, so finding the lights cancels out
        // and the evaluation of the terms remains.
        return lightingMs("now", threads, lights) - lightingMs("no-light-terms", threads, lights);
    }
    // The least the 300-light pass can take at this picture: the 2-light
    // pass plus the terms that 300 lights add, with nothing for finding them.
    double lightingFloorMs(const std::string& threads) const {
        // With 4 ms at 2 lights, and terms of 6 ms at 300 and 1 ms at 2, the floor is 4 + 6 - 1 =
        // 9 ms. That is 2.25 times the 2-light pass, so on such a picture the floor alone lies
        // above a limit of 2x.
        return lightingMs("now", threads, 2) + termsMs(threads, 300) - termsMs(threads, 2);
    }

    void lightLoopTable() {
        // One of the two former loops is enough for the table. The columns of the one that is
        // missing stay blank.
        const bool full = frames.has("full-loop", "all", "FramePasses/2"),
                   plain = frames.has("plain-loop", "all", "FramePasses/2");
        if (!full && !plain)
            return;
        out << "### The lighting pass against its former light loops\n\n"
            << "The same frame benchmark, run from directories whose `shaders/lighting.frag` is rewritten at build "
               "time: the full loop (`bench/FullLoopShaders.cmake`) has every fragment test every light and visit "
               "the ones in reach through the 32-light bit set, as before the tile lists; the plain loop "
               "(`bench/PlainLoopShaders.cmake`) has every fragment evaluate every light in full, as before the bit "
               "set. \"now\" visits only the lights its tile lists; its figures add the building and upload of "
               "the lists, which the frame does before its passes (the `TileLists` benchmark). Lighting-pass "
               "milliseconds.\n\n"
            << "| rasteriser threads | lights | plain loop | full loop | tile lists (now) | speed-up over full | "
               "over plain | plain, vs 2 lights | full, vs 2 lights | now, vs 2 lights |\n"
               "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& t : frames.threadSettings())
            for (int n : lightCounts) {
                const double is = lightingMs("now", t, n), was = lightingMs("full-loop", t, n),
                             plainWas = lightingMs("plain-loop", t, n);
                if (std::isnan(is))
                    continue;
                // The test looks at the figure and the text is what would be printed, so a missing
                // baseline empties its time as well as the quotients made from it. The 2-light
                // divisor is looked up anew for each variant.
                out << "| " << t << " | " << n << " | " << blankIfNaN(plainWas, fmt(plainWas, 3)) << " | "
                    << blankIfNaN(was, fmt(was, 3)) << " | " << fmt(is, 3) << " | " << blankIfNaN(was, ratio(was / is))
                    << " | "
                    << blankIfNaN(plainWas, ratio(plainWas / is)) << " | "
                    << blankIfNaN(plainWas, ratio(plainWas / lightingMs("plain-loop", t, 2))) << " | "
                    << blankIfNaN(was, ratio(was / lightingMs("full-loop", t, 2))) << " | "
                    << ratio(is / lightingMs("now", t, 2)) << " |\n";
            }
        out << "\n";
        // The tile-list table is a continuation of this one and is reached from here alone, so a
        // run without either former loop leaves it out too.
        tileListTable();
    }

    void tileListTable() {
        // Either variant justifies the table; blankIfNaN empties the columns of the other.
        if (!frames.has("gpu-tile-lists", "all", "FramePasses/2") &&
            !frames.has("no-light-terms", "all", "FramePasses/2"))
            return;
        out << "### Tile lists on the CPU against a compute shader, and what the terms cost\n\n"
            << "Two ways to build the same lists, side by side: the program projects each light's sphere to a "
               "rectangle of tiles on the CPU (`src/render/TileLightLists.cpp`); the compute variant "
               "(`bench/GpuTileLightLists.cpp` in its place, with `bench/gpu-tile-lists/tile_lists.comp`) runs one "
               "work group per tile over the G-buffer, gathers the box of the tile's fragments and tests every "
               "light's sphere against it, which gives tighter lists. Both include building the lists: the CPU "
               "lists as the `TileLists` benchmark times them, the compute lists in the lighting pass, where they "
               "are dispatched. The "
               "no-terms variant (`bench/NoLightTermsShaders.cmake`) is the program with a constant added where a "
               "light's term is added: the lists, the tests and the visits stay, the terms go. The terms are the "
               "program's pass less that one; they belong to the lights that reach the fragments, which no list "
               "removes. The floor is the 2-light pass plus the terms that 300 lights add: what the 300-light pass "
               "would take if finding its lights cost nothing. Lighting-pass milliseconds.\n\n"
            << "| rasteriser threads | lights | CPU lists (now) | compute lists | compute / CPU | without the terms "
               "| the terms | floor | floor vs 2 lights |\n|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& t : frames.threadSettings())
            for (int n : lightCounts) {
                const double is = lightingMs("now", t, n), gpu = lightingMs("gpu-tile-lists", t, n),
                             bare = lightingMs("no-light-terms", t, n);
                if (std::isnan(is))
                    continue;
                out << "| " << t << " | " << n << " | " << fmt(is, 3) << " | " << blankIfNaN(gpu, fmt(gpu, 3)) << " | "
                    << blankIfNaN(gpu, ratio(gpu / is)) << " | " << blankIfNaN(bare, fmt(bare, 3)) << " | "
                    << blankIfNaN(bare, fmt(termsMs(t, n), 3)) << " | ";
                // The floor depends on the thread setting and not on the row's light count, and it
                // is shown in the 300-light row, the one it bounds.
                const double floor = lightingFloorMs(t);
                if (n == 300)
                    out << blankIfNaN(floor, fmt(floor, 3)) << " | "
                        << blankIfNaN(floor, ratio(floor / lightingMs("now", t, 2))) << " |\n";
                else
                    out << " | |\n";
            }
        out << "\n";
    }

    void heapTable() {
        if (!frames.has("default-heap", "all", "Frame/2"))
            return;
        out << "### A fresh process with the C library's default heap\n\n"
            << "The program turns off the trimming of the heap's top before it builds its renderer "
               "(`keepFreedHeapMemory`). The same benchmark without that call (`--default-heap`), still one "
               "renderer in a fresh process: the memory the driver frees at the end of each frame goes back to "
               "the kernel and is faulted in again by the next. Milliseconds per frame.\n\n"
            << "| rasteriser threads | lights | heap kept (now) | default heap | slower by |\n|---|---|---|---|---|\n";
        for (const std::string& t : frames.threadSettings())
            for (int n : lightCounts) {
                // The quotient below is the default heap over the kept one, so above 1 the
                // trimming costs time.
                const double kept = now(t, "Frame", n), dflt = frames.figure("default-heap", t, frameName("Frame", n));
                if (std::isnan(kept) || std::isnan(dflt))
                    continue;
                out << "| " << t << " | " << n << " | " << fmt(kept, 2) << " | " << fmt(dflt, 2) << " | "
                    << ratio(dflt / kept) << " |\n";
            }
        out << "\n";
    }

    // Instructions per frame outside the driver: ours, the runtime our
    // functions call, and the loader.
    double outsideDriver(const std::string& variant, int lights) const {
        // The first profile with this variant and light count is used; a second one for the same
        // pair would have no effect here, though callgrindTable prints a row for it.
        for (const CallgrindRun& r : runs) {
            if (r.variant != variant || r.lights != lights)
                continue;
            const Profile& p = r.profile;
            // A function without a recorded object gets the same placeholder as in readCallgrind,
            // which classify counts as driver and so keeps out of this sum.
            const auto object = [&p](const std::string& fn) {
                return p.objectOf.count(fn) ? p.objectOf.at(fn) : std::string("???");
            };
            double outside = 0;
            // First part: the exclusive cost of our functions and of the loader. The runtime's
            // exclusive cost is not added, since much of it may have been run for the driver.
            for (const auto& [fn, ir] : p.self) {
                const Share share = classify(object(fn));
                outside += share == Share::Ours || share == Share::Loader ? ir : 0.0;
            }
            // Second part: the inclusive cost of the calls that lead from our code directly into
            // the runtime, which brings in whatever those calls go on to do. With 500 for ours, 50
            // for the loader and 200 on such edges over 5 frames, the result is 750 / 5 = 150.
            for (const auto& [edge, ir] : p.calls)
                if (classify(object(edge.first)) == Share::Ours && classify(object(edge.second)) == Share::Runtime)
                    outside += ir;
            return outside / r.frames;
        }
        return NAN;
    }

    // Instructions per frame inside TileLightLists::build and all it calls.
    double tileListBuilding(const std::string& variant, int lights) const {
        // Build's inclusive cost covers the upload it makes, driver included. A matching profile
        // that lacks the function gives 0, because the empty name has no cost; NaN means that
        // there is no such profile.
        for (const CallgrindRun& r : runs)
            if (r.variant == variant && r.lights == lights)
                return r.profile.inclusive(r.profile.find("TileLightLists::build")) / r.frames;
        return NAN;
    }

    void callgrindTable() {
        if (runs.empty())
            return;
        out << "## CPU instructions of a frame (callgrind)\n\n"
            << "`valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --toggle-collect=*measuredFrames*`: "
               "only the measured frames (after start-up and three warm-up frames, which run uninstrumented) are "
               "collected, on the main thread (callgrind keeps the collection state per thread, so llvmpipe's "
               "rasteriser threads are not collected). Instructions per frame, split by the ELF object that "
               "executed them: ours = the benchmark binary itself, which links the renderer statically (glm "
               "inlined); runtime called by ours = libc, libstdc++ and libm reached from our functions, with all "
               "they call; loader = libepoxy, GLFW, glvnd (libepoxy's pointers jump straight into Mesa after their "
               "first call, so it costs nothing here); driver = Mesa, LLVM, JIT-compiled shader code and the "
               "libc calls they make. Outside the driver = ours + runtime called by ours + loader. The profile "
               "runs a 200 x 150 framebuffer: what runs outside the driver does not depend on the pixel count, "
               "and valgrind's rasterising stays short; the driver column is therefore not the 800 x 600 "
               "figure.\n\n"
            << "| variant | lights | frames | total | ours | runtime called by ours | loader | driver and all it calls | "
               "outside the driver |\n|---|---|---|---|---|---|---|---|---|\n";
        for (const CallgrindRun& r : runs) {
            const Profile& p = r.profile;
            // The same three parts as in outsideDriver, kept apart for their columns. A change to
            // what counts as outside the driver has to be made in both places, or the table and
            // the target would disagree.
            double ours = 0, loader = 0, runtimeFromOurs = 0;
            const auto object = [&p](const std::string& fn) {
                return p.objectOf.count(fn) ? p.objectOf.at(fn) : std::string("???");
            };
            for (const auto& [fn, ir] : p.self) {
                const Share share = classify(object(fn));
                ours += share == Share::Ours ? ir : 0.0;
                loader += share == Share::Loader ? ir : 0.0;
            }
            for (const auto& [edge, ir] : p.calls)
                if (classify(object(edge.first)) == Share::Ours && classify(object(edge.second)) == Share::Runtime)
                    runtimeFromOurs += ir;
            // `f` is a double copy of the frame count for the divisions below. The driver's column
            // is not summed up but is the remainder of the total, so the parts add up to it by
            // construction.
            const double outside = ours + runtimeFromOurs + loader, f = r.frames;
            out << "| " << r.variant << " | " << r.lights << " | " << r.frames << " | " << withThousands(p.total / f)
                << " | " << withThousands(ours / f) << " | " << withThousands(runtimeFromOurs / f) << " | "
                << withThousands(loader / f) << " | " << withThousands((p.total - outside) / f) << " | "
                << withThousands(outside / f) << " |\n";
        }
        for (const char* variant : {"now", "per-light-bulbs"}) {
            const double few = outsideDriver(variant, 2), many = outsideDriver(variant, 300);
            if (!std::isnan(few) && !std::isnan(many))
                out << "\nOutside the driver, " << variant << ": 300 lights cost " << ratio(many / few)
                    << " the instructions of 2 lights per frame.";
        }
        out << "\n";
        // Both further tables depend on the profiles and are written from here, behind the test
        // for an empty list.
        topFunctions();
        bulbBreakdown();
    }

    void topFunctions() {
        // Picks the program's profile with the most lights. The pointer leads into `runs`, which
        // is not changed while the report is written.
        const CallgrindRun* big = nullptr;
        for (const CallgrindRun& r : runs)
            if (r.variant == "now" && (big == nullptr || r.lights > big->lights))
                big = &r;
        if (big == nullptr)
            return;
        // The cost comes first in the pair so that sorting goes by cost; sorting the reversed
        // range puts the largest in front.
        std::vector<std::pair<double, std::string>> top;
        for (const auto& [fn, ir] : big->profile.byFunction)
            top.emplace_back(ir, fn);
        std::sort(top.rbegin(), top.rend());
        out << "\nThe functions that execute most of the " << big->lights
            << "-light frame, now (exclusive instructions per frame):\n\n| function [object] | per frame | share |\n"
               "|---|---|---|\n";
        for (std::size_t i = 0; i < top.size() && i < 12; ++i) {
            // A copy, because the name is altered for printing. A vertical bar, as in the name of
            // an operator, would end the table cell even inside backquotes.
            std::string fn = top[i].second;
            for (char& ch : fn)
                if (ch == '|')
                    ch = '/';
            out << "| `" << fn << "` | " << withThousands(top[i].first / big->frames) << " | "
                << fmt(100 * top[i].first / big->profile.total, 1) << "% |\n";
        }
        out << "\n";
    }

    // Where the frame's main-thread instructions go: the bulb pass and its
    // three costliest callees, inclusive of everything they call.
    void bulbBreakdown() {
        out << "Inclusive instructions per frame (everything the function calls, driver included):\n\n"
            << "| variant | lights | frame | bulb pass (`Light::render`) | its costliest callees | rest of the frame |\n"
               "|---|---|---|---|---|---|\n";
        for (const CallgrindRun& r : runs) {
            const Profile& p = r.profile;
            // The parenthesis in the prefix pins the function itself, not others whose names begin
            // alike. A profile without either function is passed over, since the row is built from
            // both.
            const std::string frame = p.find("Renderer::frame(");
            const std::string bulbs = p.find("Light::render(");
            if (frame.empty() || bulbs.empty())
                continue;
            const double f = r.frames, all = p.inclusive(frame), pass = p.inclusive(bulbs);
            // Prints a count per frame and its share of the whole frame. Both are inclusive totals
            // over the run, so the share needs no division by the frames.
            const auto cell = [&](double ir) { return withThousands(ir / f) + " (" + fmt(100 * ir / all, 0) + "%)"; };
            std::vector<std::pair<double, std::string>> callees;
            for (const auto& [edge, ir] : p.calls)
                if (edge.first == bulbs && edge.second != bulbs)
                    callees.emplace_back(ir, edge.second);
            std::sort(callees.rbegin(), callees.rend());
            std::string named;
            // At most three callees, with their names cut at the parameter list to keep the cell
            // short. A name without a parenthesis is kept whole, as substr accepts npos as a
            // length.
            for (std::size_t i = 0; i < callees.size() && i < 3; ++i)
                named += (i ? "; " : "") + ("`" + callees[i].second.substr(0, callees[i].second.find('(')) + "` ") +
                         cell(callees[i].first);
            // The bulb pass runs inside the frame function, so its inclusive cost is part of
            // `all`, and the difference is what the rest of the frame takes.
            out << "| " << r.variant << " | " << r.lights << " | " << withThousands(all / f) << " | " << cell(pass)
                << " | " << named << " | " << cell(all - pass) << " |\n";
        }
        out << "\n";
    }

    void notes() {
        // Without a notes argument the path is empty, the stream does not open and the section is
        // left out; a path that cannot be read is treated alike, without an error. The text is
        // copied as it stands.
        std::ifstream in(notesPath);
        if (!in)
            return;
        out << in.rdbuf();
    }

public:
    // Set by main after construction and read at the end of write().
    std::string notesPath;

private:
    // Members are initialised in the order of their declaration. `imports` is built from importDoc
    // and therefore has to stay below it.
    json importDoc;
    FrameRuns frames;
    std::vector<PicturePair> pictures;
    std::vector<CallgrindRun> runs;
    std::map<std::string, json> imports;
    std::ostringstream out;
};

} // namespace

// The moving-lights benchmark of each rasteriser-thread setting ("all",
// "2"): drifting against still lights, in one process per setting.
std::string movingLightsReport(const std::vector<std::pair<std::string, std::string>>& files) {
    std::ostringstream out;
    // The rows go to a stream of their own, because the introduction printed above them needs a
    // document, and that is known only after the first file has been read.
    std::ostringstream rows;
    json anyDoc;
    for (const auto& [threads, path] : files) {
        const json doc = readJson(path);
        // The first file speaks for the machine, the date and the repetitions of them all. With no
        // moving= argument it stays null, and looking up its context throws, which main reports as
        // an error.
        if (anyDoc.is_null())
            anyDoc = doc;
        // One name component is enough here, as both benchmarks run with the same light count, and
        // it strips the count and the timing suffix from the name.
        const std::map<std::string, json> runs = byName(doc, 1);
        // Rows come in still and moving pairs with a comparison beneath, so a file with just one
        // of them stops the report instead of leaving half a table.
        if (!runs.count("StillLights") || !runs.count("MovingLights"))
            throw std::runtime_error(path + ": StillLights or MovingLights missing");
        const json& still = runs.at("StillLights");
        const json& moving = runs.at("MovingLights");
        const auto row = [&](const char* name, const json& b) {
            rows << "| " << threadsLabel(threads) << " | " << name << " | " << fmt(toMs(b), 1) << " | "
                 << withThousands(b.value("uploaded_bytes", NAN)) << " | " << withThousands(b.value("light_block_bytes", NAN))
                 << " |\n";
        };
        row("still", still);
        row("moving", moving);
        // The time is compared as a quotient and the bytes as a difference: 20 ms still and 21 ms
        // moving read 1.05x, and 30,000 against 10,000 bytes read 20,000 more.
        rows << "| " << threadsLabel(threads) << " | moving / still | " << ratio(toMs(moving) / toMs(still)) << " | "
             << withThousands(moving.value("uploaded_bytes", NAN) - still.value("uploaded_bytes", NAN)) << " more | |\n";
    }
    out << "# Moving lights\n\n"
        << "Written by `scripts/bench.sh` from one run on " << context(anyDoc, "date") << ", on "
        << context(anyDoc, "cpu_model") << " (" << context(anyDoc, "cores") << " cores), "
        << context(anyDoc, "gl_renderer") << ", " << context(anyDoc, "gl_version") << ".\n\n"
        << "`bench_moving_lights`: the demo scene with the program's 298 extra lights (`--lights 298`, 300 in all, "
           "markers hidden as the program opens), one renderer per process. `MovingLights` advances their drift "
           "by a sixtieth of a second before each frame, as the frame loop does; `StillLights` draws them where "
           "they stand. The two are interleaved over "
        << repetitions(anyDoc) << " repetitions in one process per thread setting; each time is the median of a "
           "frame ended by `glFinish`. Bytes are what one frame sends to buffers (`glBufferData`, "
           "`glBufferSubData`): all of it, and the light block's share.\n\n"
        << "| rasteriser threads | the lights | frame, ms | bytes uploaded per frame | of them, light block |\n"
        << "|---|---|---|---|---|\n"
        << rows.str();
    return out.str();
}

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    std::vector<CallgrindRun> runs;
    std::vector<PicturePair> pictures;
    std::vector<std::pair<std::string, std::string>> moving;
    // The try block covers the number conversions and the file reading as well, so a malformed
    // light count or an unreadable profile ends in the same message and usage text.
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // The first equals sign separates key and value, so a value may contain further ones.
            const std::size_t eq = a.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("argument without '=': " + a);
            const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            if (key == "callgrind") {
                // The value is cut at every colon, so a path with a colon in it makes too many
                // parts and is refused.
                const std::vector<std::string> p = split(value, ':');
                if (p.size() != 4)
                    throw std::runtime_error("callgrind=VARIANT:LIGHTS:FRAMES:FILE expected, got " + value);
                // The profile is read at once, so a missing file stops the program before any
                // output is opened. Picture paths are just stored, and an unreadable picture
                // becomes a word in the table.
                runs.push_back({p[0], std::stoi(p[1]), std::stoi(p[2]), readCallgrind(p[3])});
            } else if (key == "picture") {
                const std::vector<std::string> p = split(value, ':');
                if (p.size() != 4)
                    throw std::runtime_error("picture=VARIANT:LIGHTS:NOW.ppm:VARIANT.ppm expected, got " + value);
                pictures.push_back({p[0], std::stoi(p[1]), p[2], p[3]});
            } else if (key == "moving") {
                // Cut at the first colon alone, so that here the path may contain more of them.
                const std::size_t colon = value.find(':');
                if (colon == std::string::npos)
                    throw std::runtime_error("moving=THREADS:FILE expected, got " + value);
                moving.emplace_back(value.substr(0, colon), value.substr(colon + 1));
            } else {
                // The remaining keys are kept without a check: an unknown one has no effect, and
                // of a repeated one the last value counts.
                args[key] = value;
            }
        }
        // This mode writes the one table and returns before the arguments of the full report are
        // asked for.
        if (args.count("moving-out")) {
            // The output is opened, and an existing file emptied, before the report is made; a
            // report that throws leaves it empty.
            std::ofstream out(args["moving-out"]);
            out << movingLightsReport(moving);
            // One test after writing covers a file that could not be opened too, since a stream in
            // a failed state ignores the output.
            if (!out)
                throw std::runtime_error("cannot write " + args["moving-out"]);
            return 0;
        }
        for (const char* required : {"out", "import", "frames"})
            if (!args.count(required))
                throw std::runtime_error(std::string("missing ") + required + "=");
        FrameRuns frames;
        // The directory is read in no fixed order. The medians do not depend on it, but which
        // document describes the machine in the header does. Files with another extension are
        // passed over.
        for (const auto& entry : std::filesystem::directory_iterator(args["frames"]))
            if (entry.path().extension() == ".json")
                frames.add(readJson(entry.path().string()));
        if (frames.empty())
            throw std::runtime_error("no frame benchmark output in " + args["frames"]);
        // The collected runs are moved into the report and must not be used here afterwards.
        Report report(readJson(args["import"]), std::move(frames), std::move(pictures), std::move(runs));
        report.notesPath = args.count("notes") ? args["notes"] : "";
        // The whole text is made before the output is opened, so an exception while it is written
        // together leaves the previous results file as it was.
        const std::string text = report.write();
        std::ofstream out(args["out"]);
        out << text;
        if (!out)
            throw std::runtime_error("cannot write " + args["out"]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n"
                             "usage: bench_report out=RESULTS.md import=IMPORT.json frames=DIR [notes=NOTES.md] "
                             "[picture=VARIANT:LIGHTS:NOW.ppm:VARIANT.ppm]... "
                             "[callgrind=VARIANT:LIGHTS:FRAMES:FILE]...\n"
                             "       bench_report moving-out=MOVING-LIGHTS.md moving=THREADS:FILE...\n",
                     e.what());
        return 1;
    }
    return 0;
}
