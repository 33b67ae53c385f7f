/*
 * Turns mask shapes and labels into a GDSII byte stream, and such a stream back into shapes and
 * texts. Writing goes through Record, with payloads made by the small big-endian encoders. Reading
 * walks the records in file order, gathers the fields of one element in an Element and files it in
 * the current structure at ENDEL. Flattening waits until the whole stream is read, because a
 * reference may name a structure that comes later. Coordinates stay in database units until the
 * end of ParseGds, which then scales what it added.
 */
#include "files/gds.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "files/layoutfile.h"
#include "model/layout.h"
#include "rules/technology.h"

namespace orb {

namespace {

// Record types (the high byte of a record's third and fourth bytes) and data types.
enum GdsRecord : uint8_t {
    kHeader = 0x00,
    kBgnLib = 0x01,
    kLibName = 0x02,
    kUnits = 0x03,
    kEndLib = 0x04,
    kBgnStr = 0x05,
    kStrName = 0x06,
    kEndStr = 0x07,
    kBoundary = 0x08,
    kPath = 0x09,
    kSref = 0x0A,
    kAref = 0x0B,
    kText = 0x0C,
    kLayer = 0x0D,
    kDatatype = 0x0E,
    kXy = 0x10,
    kEndEl = 0x11,
    kSname = 0x12,
    kColRow = 0x13,
    kNode = 0x15,
    kTextType = 0x16,
    kString = 0x19,
    kStrans = 0x1A,
    kMag = 0x1B,
    kAngle = 0x1C,
    kBox = 0x2D,
};
enum GdsData : uint8_t { kNoData = 0, kBits = 1, kInt2 = 2, kInt4 = 3, kReal8 = 5, kAscii = 6 };

constexpr double kDatabaseMetres = 1e-9;  // one database unit is 1 nm
constexpr double kUserUnits = 1e-3;       // user units (um) per database unit

// ---- Writing ---------------------------------------------------------------------------

void Record(std::string& out, uint8_t type, uint8_t data, const std::string& payload) {
    // The length counts its own four header bytes: the 40 bytes of a rectangle's corners give 44,
    // written 00 2C. It has 16 bits, so a payload must stay below 65532 bytes, and even, since
    // ParseGds refuses odd lengths.
    size_t n = payload.size() + 4;
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(type);
    out += static_cast<char>(data);
    out += payload;
}

std::string Int2(int v) {
    return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string Int4(int32_t v) {
    // Shifting is done unsigned, so that a negative coordinate gives its two's complement bytes:
    // -1 becomes FF FF FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    return std::string{static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
                       static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
}

// Excess-64 base-16 floating point: sign, 7-bit exponent, 56-bit mantissa.
std::string Real8(double v) {
    // Zero stays all zero bits; the scaling loop below would not end on it, as 0 times 16 is still
    // under 1/16.
    uint64_t bits = 0;
    if (v != 0) {
        uint64_t sign = v < 0 ? 1 : 0;
        v = std::fabs(v);
        // Brings v into 1/16 <= v < 1 and counts the powers of 16 from the bias 64: 1.0 becomes
        // 1/16 with exponent 65, so its bytes start 41 10.
        int exponent = 64;
        while (v >= 1) v /= 16, ++exponent;
        while (v < 1.0 / 16) v *= 16, --exponent;
        // Exact: a double has 53 significant bits and v is at least 2^-4, so its last bit is worth
        // 2^-56 or more. Nothing is rounded up to 2^56, which would spill into the exponent.
        uint64_t mantissa = static_cast<uint64_t>(std::llround(std::ldexp(v, 56)));
        bits = sign << 63 | static_cast<uint64_t>(exponent) << 56 | mantissa;
    }
    std::string s;
    for (int k = 7; k >= 0; --k) s += static_cast<char>((bits >> (8 * k)) & 0xFF);
    return s;
}

// Strings are padded to an even length with a NUL.
std::string Ascii(const std::string& s) {
    return s.size() % 2 ? s + '\0' : s;
}

std::string Dates() {
    std::time_t now = std::time(nullptr);
    std::tm t = *std::localtime(&now);
    // tm_mon counts from 0, hence the + 1. Six values of two bytes make 12, and the date twice
    // makes the 24 bytes of a BGNLIB or BGNSTR.
    std::string one = Int2(t.tm_year) + Int2(t.tm_mon + 1) + Int2(t.tm_mday) + Int2(t.tm_hour) +
                      Int2(t.tm_min) + Int2(t.tm_sec);
    return one + one;  // modified, accessed
}

// ---- Reading ---------------------------------------------------------------------------

double ReadReal8(const std::string& b, size_t p) {
    // The inverse of Real8; the caller must have checked that eight bytes follow p. The bytes 41
    // 10 00 and so on give 1/16 times 16^1, which is 1.
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = bits << 8 | static_cast<uint8_t>(b[p + k]);
    double mantissa = std::ldexp(static_cast<double>(bits & 0x00FFFFFFFFFFFFFFULL), -56);
    int exponent = static_cast<int>((bits >> 56) & 0x7F) - 64;
    double v = mantissa * std::pow(16.0, exponent);
    return bits >> 63 ? -v : v;
}

int32_t ReadInt4(const std::string& b, size_t p) {
    uint32_t u = 0;
    // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
    // extend its sign over the bits already gathered.
    for (int k = 0; k < 4; ++k) u = u << 8 | static_cast<uint8_t>(b[p + k]);
    return static_cast<int32_t>(u);
}

int16_t ReadInt2(const std::string& b, size_t p) {
    // The result is signed: FF FF reads as -1, so an array count with its top bit set comes out
    // negative and FinishElement drops the array.
    return static_cast<int16_t>(static_cast<uint8_t>(b[p]) << 8 | static_cast<uint8_t>(b[p + 1]));
}

// The element being read, between its first record and ENDEL.
struct Element {
    // The defaults stand for optional records: without STRANS, MAG, ANGLE or COLROW a reference is
    // unmirrored, at size 1, unrotated and placed once.
    uint8_t kind = 0;
    int16_t layer = -1;
    std::vector<long long> xy;
    std::string name;  // SNAME or STRING
    bool reflect = false;
    double mag = 1, angle = 0;
    int cols = 1, rows = 1;
};

// p' = T(xy) R(angle) M(mag) F(reflection about x) p
Placement PlacementOf(const Element& e, double x, double y) {
    const double a = e.angle * std::acos(-1.0) / 180;
    double c = std::cos(a), s = std::sin(a);
    // Quarter turns exactly, so that Manhattan tests see zeros.
    if (std::fmod(std::fabs(e.angle), 90.0) == 0) c = std::round(c), s = std::round(s);
    const double f = e.reflect ? -1 : 1;
    // The mirror comes first and the move last. Mirrored and turned by 90 degrees at size 1 the
    // matrix is {{0, 1}, {1, 0}}, which takes (x, y) to (y, x).
    return Placement{{{e.mag * c, -e.mag * s * f}, {e.mag * s, e.mag * c * f}}, {x, y}};
}

// Files the element in its structure; false when the file holds more shapes than the
// bound (stored counts the shapes of every structure so far).
bool FinishElement(const Element& e, FileCell& str, size_t& stored) {
    if (e.kind == kBoundary || e.kind == kBox) {
        const int16_t mask = MaskLayerOfGds(e.layer);
        if (mask < 0) {
            // Counted in the structure and not in the report, so that flattening adds it once for
            // each placed instance.
            ++str.notTaken.shapes[kShapeUnknownLayer];
            return true;
        }
        // The subtraction cannot wrap: stored goes past the bound only in the text branch below,
        // and that ends the import at once.
        size_t budget = kMaxFlatShapes - stored;
        const OutlineResult r = OutlineBoxes(e.xy, mask, 1, budget, str.shapes);
        stored = kMaxFlatShapes - budget;  // what the cutting cost, boxes or not
        switch (r) {
            case kOutlineBoxes:
                break;
            case kOutlineSlanted:
                ++str.notTaken.shapes[kShapeSlanted];
                break;
            case kOutlineUnreadable:
                ++str.notTaken.shapes[kShapeUnreadable];
                break;
            case kOutlineTooMany:
                return false;
        }
    } else if (e.kind == kPath) {
        ++str.notTaken.shapes[kShapeWire];
    } else if (e.kind == kText) {
        if (e.xy.size() >= 2) {
            if (++stored > kMaxFlatShapes) return false;
            str.texts.push_back(
                {e.name, static_cast<double>(e.xy[0]), static_cast<double>(e.xy[1])});
        } else
            ++str.notTaken.texts[kTextUnreadable];
    } else if (e.kind == kSref) {
        if (e.xy.size() >= 2)
            str.calls.push_back({e.name, PlacementOf(e, double(e.xy[0]), double(e.xy[1]))});
    } else if (e.kind == kAref) {
        // One call with its repeat: the instances are counted as they are flattened,
        // so an array costs no memory here whatever its size.
        if (e.xy.size() < 6 || e.cols < 1 || e.rows < 1) return true;
        // An AREF has three points: the origin, the origin moved by cols column steps, and the
        // origin moved by rows row steps.
        const double ox = double(e.xy[0]), oy = double(e.xy[1]);
        FileCall call{e.name, PlacementOf(e, ox, oy)};
        call.cols = e.cols;
        call.rows = e.rows;
        // With the origin at (0, 0), a second point of (3000, 0) and 3 columns, the step is (1000,
        // 0). Doubles keep the fraction of a pitch that does not divide evenly. The points already
        // include the array's rotation, so the steps must not be turned by the call's own matrix.
        call.colStep[0] = (e.xy[2] - ox) / e.cols, call.colStep[1] = (e.xy[3] - oy) / e.cols;
        call.rowStep[0] = (e.xy[4] - ox) / e.rows, call.rowStep[1] = (e.xy[5] - oy) / e.rows;
        str.calls.push_back(call);
    }
    // A NODE has no branch above and passes without being counted.
    return true;
}

}  // namespace

std::string FormatGds(const std::string& designFile, const MaskExport& out) {
    // lambda is in micrometres and a database unit is 0.001 of one, so a lambda of 0.5 would give
    // 500 units.
    const double unit = lambda / (kDatabaseMetres * 1e6);  // database units per lambda
    auto db = [unit](int16_t v) { return Int4(static_cast<int32_t>(std::llround(v * unit))); };
    const std::string cell = CellName(designFile);
    std::string g;
    Record(g, kHeader, kInt2, Int2(600));
    Record(g, kBgnLib, kInt2, Dates());
    Record(g, kLibName, kAscii, Ascii(cell + ".DB"));
    // The order is fixed: user units per database unit first, then metres per database unit, the
    // one ParseGds reads.
    Record(g, kUnits, kReal8, Real8(kUserUnits) + Real8(kDatabaseMetres));
    Record(g, kBgnStr, kInt2, Dates());
    Record(g, kStrName, kAscii, Ascii(cell));
    // A boundary is 64 bytes: the stream grows once, and its corners are written into
    // one buffer instead of being joined piece by piece.
    g.reserve(g.size() + 64 * out.shapes.size() + 80 * out.texts.size() + 64);
    std::string corners(40, '\0');
    for (const MaskShape& s : out.shapes) {
        Record(g, kBoundary, kNoData, "");
        Record(g, kLayer, kInt2, Int2(kMaskLayers[s.mask].gdsNumber));
        Record(g, kDatatype, kInt2, Int2(0));
        // Five points, the first repeated to close the outline; OutlineBoxes drops the repeat on
        // reading.
        const int16_t xy[10] = {s.x1, s.y1, s.x2, s.y1, s.x2, s.y2, s.x1, s.y2, s.x1, s.y1};
        for (int k = 0; k < 10; ++k) corners.replace(static_cast<size_t>(4 * k), 4, db(xy[k]));
        Record(g, kXy, kInt4, corners);
        Record(g, kEndEl, kNoData, "");
    }
    for (const MaskText& t : out.texts) {
        Record(g, kText, kNoData, "");
        // A label with no conductor under it has mask -1, which must not index the table, so it
        // goes on metal.
        Record(g, kLayer, kInt2,
               Int2(kMaskLayers[t.mask >= 0 ? t.mask : int16_t{kMaskMetal}].gdsNumber));
        Record(g, kTextType, kInt2, Int2(0));
        Record(g, kXy, kInt4, db(t.x) + db(t.y));
        Record(g, kString, kAscii, Ascii(VisibleText(t.name)));
        Record(g, kEndEl, kNoData, "");
    }
    Record(g, kEndStr, kNoData, "");
    Record(g, kEndLib, kNoData, "");
    return g;
}

bool WriteGds(const std::string& path, const std::string& designFile, int& skipped) {
    MaskExport out;
    // False asks for poly and active cuts told apart: the generic cut has no GDSII number in
    // kMaskLayers.
    CollectMaskExport(false, out);
    skipped = out.skipped;
    const std::string bytes = FormatGds(designFile, out);
    return ReplaceFile(path, bytes);
}

// Until flattening starts the two vectors are untouched. A failure during it can leave shapes
// behind, still in database units, so the results count only when this returns true.
bool ParseGds(const std::string& b, std::vector<ReadShape>& shapes, std::vector<ReadText>& texts,
              ImportReport& report) {
    const size_t shapesBefore = shapes.size(), textsBefore = texts.size();
    FileCells structures;
    // Null outside a structure; an element that ends there is dropped.
    FileCell* current = nullptr;
    Element element;
    bool inElement = false, ended = false, sawHeader = false;
    double micronsPerUnit = 1e-3;
    size_t p = 0, stored = 0;
    while (p < b.size() && !ended) {
        if (p + 4 > b.size()) {
            report.error = "a truncated record";
            return false;
        }
        const size_t length = static_cast<uint8_t>(b[p]) << 8 | static_cast<uint8_t>(b[p + 1]);
        if (length == 0) break;  // padding after the library
        // The payload is known to lie inside b from here on, so the cases below need to check only
        // its size before reading.
        if (length < 4 || length % 2 || p + length > b.size()) {
            report.error = "a truncated record";
            return false;
        }
        const uint8_t type = static_cast<uint8_t>(b[p + 2]);
        const size_t data = p + 4, size = length - 4;
        p += length;
        if (!sawHeader && type != kHeader) {
            report.error = "not a GDSII stream";
            return false;
        }
        switch (type) {
            case kHeader:
                sawHeader = true;
                break;
            case kUnits:
                // The second real is metres per database unit: 1e-9 times 1e6 gives 0.001
                // micrometres.
                if (size >= 16) micronsPerUnit = ReadReal8(b, data + 8) * 1e6;
                break;
            case kEndLib:
                ended = true;
                break;
            case kBgnStr:
                current = nullptr;
                break;
            case kStrName: {
                std::string name = b.substr(data, size);
                // Cut at the padding NUL, as SNAME is below, so that a name of odd length compares
                // equal in both places.
                name = name.substr(0, name.find('\0'));
                // A name that appears again reopens the same cell, and the contents of both
                // definitions add up.
                current = &structures[name];
                break;
            }
            case kEndStr:
                current = nullptr;
                break;
            case kBoundary:
            case kPath:
            case kSref:
            case kAref:
            case kText:
            case kBox:
            case kNode:
                // A fresh Element, so that no angle, array count or name carries over from the one
                // before.
                element = Element();
                element.kind = type;
                inElement = true;
                break;
            case kLayer:
                if (size >= 2) element.layer = ReadInt2(b, data);
                break;
            case kXy:
                element.xy.clear();
                for (size_t k = 0; k + 4 <= size; k += 4)
                    element.xy.push_back(ReadInt4(b, data + k));
                break;
            case kSname:
            case kString: {
                std::string name = b.substr(data, size);
                element.name = name.substr(0, name.find('\0'));
                break;
            }
            case kStrans:
                if (size >= 2) element.reflect = (static_cast<uint8_t>(b[data]) & 0x80) != 0;
                break;
            case kMag:
                if (size >= 8) element.mag = ReadReal8(b, data);
                break;
            case kAngle:
                if (size >= 8) element.angle = ReadReal8(b, data);
                break;
            case kColRow:
                if (size >= 4)
                    element.cols = ReadInt2(b, data), element.rows = ReadInt2(b, data + 2);
                break;
            case kEndEl:
                if (inElement && current && !FinishElement(element, *current, stored)) {
                    report.error = kTooManyShapes;
                    return false;
                }
                inElement = false;
                break;
            default:
                break;
        }
    }
    // Empty input gets here without one turn of the loop.
    if (!sawHeader) {
        report.error = "not a GDSII stream";
        return false;
    }
    MarkCalledCells(structures);
    CellFlattener flat{structures,
                       "references nest deeper than",
                       "a reference to the missing structure ",
                       shapes,
                       texts,
                       report,
                       "",
                       0};
    // Each structure that no reference names is placed once at the origin; the others appear only
    // through their callers.
    bool top = false;
    for (auto& entry : structures)
        if (!entry.second.called) {
            top = true;
            flat.Run(entry.second, IdentityPlacement(), 0);
        }
    // When A refers to B and B to A, both are called and nothing would be placed. A library
    // without structures is no error.
    if (!top && !structures.empty()) flat.error = "no top structure (references form a cycle)";
    if (!flat.error.empty()) {
        report.error = flat.error;
        return false;
    }
    // Database units to micrometres.
    const double k = micronsPerUnit;
    for (size_t n = shapesBefore; n < shapes.size(); ++n) {
        ReadShape& sh = shapes[n];
        sh.x1 *= k, sh.y1 *= k, sh.x2 *= k, sh.y2 *= k;
    }
    for (size_t n = textsBefore; n < texts.size(); ++n) texts[n].x *= k, texts[n].y *= k;
    return true;
}

}  // namespace orb
