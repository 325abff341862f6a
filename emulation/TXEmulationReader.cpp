#include "emulation/TXEmulation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// The frequency multiplier before any option line: no unit has been given yet.
constexpr double kNoUnitYet = -1.0;

// The longest numeric prefix of `token` in the "C" locale (0 when there is none), so a host
// that set a decimal-comma locale still reads "0.5".
double ToNumber(const std::string& token) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(token.c_str(), nullptr, cLocale);
}

// Splits at single spaces; `keepEmpty` keeps the empty pieces that runs of spaces make.
std::vector<std::string> Split(const std::string& line, bool keepEmpty) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (true) {
        const size_t end = line.find(' ', start);
        const std::string piece = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (keepEmpty || !piece.empty()) {
            tokens.push_back(piece);
        }
        if (end == std::string::npos) {
            return tokens;
        }
        start = end + 1;
    }
}

bool IsBlank(const std::string& line) {
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') {
            return false;
        }
    }
    return true;
}

bool ValidFrequency(double frequency) { return std::isfinite(frequency) && frequency >= 0.0; }

bool ValidValue(const std::complex<double>& value) { return std::isfinite(value.real()) && std::isfinite(value.imag()); }

double UnitMultiplier(char unit) {
    switch (unit) {
    case 'G':
    case 'g':
        return 1e9;
    case 'M':
    case 'm':
        return 1e6;
    case 'K':
    case 'k':
        return 1e3;
    default:
        return 1.0;
    }
}

// The state of one read of the usual form: the format and unit of the last option line.
struct Reader {
    TXEmulation::AMPLITUDEFORMAT format = TXEmulation::RI;
    double multiplier = kNoUnitYet;
    S21Table table;

    bool OptionLine(const std::vector<std::string>& tokens) {
        if (tokens.size() < 4 || tokens[2] != "S") {
            return false;
        }
        multiplier = UnitMultiplier(tokens[1][0]);
        switch (tokens[3][0]) {
        case 'D':
        case 'd':
            format = TXEmulation::DB;
            break;
        case 'M':
        case 'm':
            format = TXEmulation::MA;
            break;
        case 'R':
        case 'r':
            format = TXEmulation::RI;
            break;
        default:
            break; // an unknown letter keeps the format
        }
        return true;
    }

    // Frequency, then the pairs of S11, S21, S12 and S22.
    bool DataLine(const std::vector<std::string>& tokens) {
        if (multiplier == kNoUnitYet || tokens.size() != 9) {
            return false;
        }
        const double frequency = ToNumber(tokens[0]) * multiplier;
        const std::complex<double> value = TXEmulation::ReadAmplitude(format, ToNumber(tokens[3]), ToNumber(tokens[4]));
        if (!ValidFrequency(frequency) || !ValidValue(value)) {
            return false;
        }
        table[frequency] = value;
        return true;
    }

    bool Line(const std::string& line) {
        if (line.empty() || line[0] == '!') {
            return true;
        }
        const std::vector<std::string> tokens = Split(line, false);
        return line[0] == '#' ? OptionLine(tokens) : DataLine(tokens);
    }

    // Frequency, magnitude in dB and, optionally, the angle in radians.
    bool ColumnLine(const std::string& line) {
        const std::vector<std::string> tokens = Split(line, true);
        if (tokens.size() < 2) {
            return true;
        }
        const double frequency = ToNumber(tokens[0]);
        const double magnitude = std::pow(10.0, ToNumber(tokens[1]) / 20.0);
        std::complex<double> value(magnitude, 0.0);
        if (tokens.size() >= 3) {
            const double phase = ToNumber(tokens[2]);
            value = std::complex<double>(magnitude * std::cos(phase), magnitude * std::sin(phase));
        }
        if (!ValidFrequency(frequency) || !ValidValue(value)) {
            return false;
        }
        table[frequency] = value;
        return true;
    }
};

} // namespace

std::complex<double> TXEmulation::ReadAmplitude(AMPLITUDEFORMAT format, double a, double b) {
    const double theta = b * kDegreesToRadians;
    switch (format) {
    case DB: {
        const double magnitude = std::pow(10.0, a / 20.0);
        return {magnitude * std::cos(theta), magnitude * std::sin(theta)};
    }
    case MA:
        return {a * std::cos(theta), a * std::sin(theta)};
    default:
        return {a, b};
    }
}

bool TXEmulation::ParseS21(const std::string& text, S21Table& s21, bool columnForm) {
    Reader reader;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A CR before the line end belongs to the line end, and a line of nothing but white
        // space is empty.
        while (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (IsBlank(line)) {
            continue;
        }
        if (!(columnForm ? reader.ColumnLine(line) : reader.Line(line))) {
            return false;
        }
    }
    s21.swap(reader.table);
    return true;
}

bool TXEmulation::LoadS21(const char* path, S21Table& s21, bool columnForm) {
    if (path == nullptr) {
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "r"), &std::fclose);
    if (!file) {
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
    }
    if (std::ferror(file.get()) != 0) {
        return false;
    }
    return ParseS21(text, s21, columnForm);
}

} // namespace BertAcquisitionManager
} // namespace ZT
