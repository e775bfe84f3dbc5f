/*
 * Takes a vehicle's display name from a text file and puts it on one entry of the garage on the
 * same object. ApplyChanges reads the file, nameFromFile turns its bytes into UTF-8 and cuts out
 * the name, and the garage is refreshed last. A missing garage, index, file or name ends the run
 * with nothing changed.
 */
#include "garage/read_from_text_file.h"

#include "garage/vehicle_customizations.h"

#include "platform/resources.h"

#include <cstdint>

namespace carpark {

namespace {

// Each range adds one continuation byte of six bits. U+00E9 takes the second branch: 0xC0 | 3
// gives C3, then 0x80 | 0x29 gives A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

/// UTF-16 text to UTF-8; an unpaired surrogate becomes U+FFFD, a trailing odd byte is dropped.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) {
        // The unsigned cast matters: a plain char of 0x80 or more may be negative and would smear
        // sign bits over the other byte.
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200
                // = U+1F600. The extra step of i then skips the low half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

} // namespace

void ReadFromTextFile::describe(platform::TypeBuilder<ReadFromTextFile>& t) {
    t.field("Car_Index", &ReadFromTextFile::Car_Index)
        .handler("ApplyChanges", &ReadFromTextFile::ApplyChanges);
}

std::optional<std::string> ReadFromTextFile::nameFromFile(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text = std::string(bytes.substr(3));
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        text = fromUtf16(bytes.substr(2), false);
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        text = fromUtf16(bytes.substr(2), true);
    } else {
        text = std::string(bytes);
    }
    std::string_view line = text;
    line = line.substr(0, line.find_first_of("\r\n"));
    std::size_t first = line.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(first + 1);
    // "label:Name:rest" gives "Name", and without a second colon the rest of the line is taken.
    // "label:" gives an empty name, not nullopt. The result is a copy because the views point into
    // the local text.
    return std::string(rest.substr(0, rest.find(':')));
}

void ReadFromTextFile::ApplyChanges() {
    auto* garage = object().getComponent<Vehicle_Customizations>();
    if (!garage || Car_Index < 0 ||
        static_cast<std::size_t>(Car_Index) >= garage->vehicles.size()) {
        return;
    }
    std::optional<std::string> bytes = platform::Resources::readText(kFile);
    std::optional<std::string> name = bytes ? nameFromFile(*bytes) : std::nullopt;
    if (!name) {
        return;
    }
    // Only the shown name changes: the keys of what was bought stay under the configured name.
    garage->vehicles[static_cast<std::size_t>(Car_Index)].displayName = *name;
    garage->SetValues();
}

} // namespace carpark
