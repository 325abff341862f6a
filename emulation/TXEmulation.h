#ifndef ZT_EMULATION_TXEMULATION_H
#define ZT_EMULATION_TXEMULATION_H

#include <complex>
#include <map>
#include <optional>
#include <string>

namespace ZT {
namespace BertAcquisitionManager {

// A channel's forward transmission: frequency in Hz to complex S21, ascending.
using S21Table = std::map<double, std::complex<double>>;

constexpr int kEmulationTaps = 7; // the transmitter's FFE taps, one UI apart

// Channel emulation: the S21 of a channel read from an S-parameter file or modelled from a loss
// figure, and the transmitter taps that make the transmitter's own response resemble it.
class TXEmulation {
public:
    // How a number pair of a data line is written.
    enum AMPLITUDEFORMAT : int32_t {
        DB = 0, // magnitude in dB, angle in degrees
        MA = 1, // linear magnitude, angle in degrees
        RI = 2, // real part, imaginary part
    };

    static std::complex<double> ReadAmplitude(AMPLITUDEFORMAT format, double a, double b);

    // Reads the S21 column of a 2-port S-parameter file into `s21`, replacing what it held.
    // False, with `s21` unchanged, when the file cannot be read or its text is refused (see
    // ParseS21). `columnForm` reads the decibel-column form instead.
    static bool LoadS21(const char* path, S21Table& s21, bool columnForm);

    // The parser behind LoadS21, over a file's whole text. Fields are separated by single spaces
    // (runs of them count as one); numbers read in the "C" locale whatever the host set. The
    // text is refused when an option line has fewer than four fields or a third field other
    // than "S", when a data line comes before any option line or has other than nine fields, or
    // when a frequency is negative or not finite or a value not finite.
    static bool ParseS21(const std::string& text, S21Table& s21, bool columnForm);

    // The S21 of a channel whose loss in dB grows linearly with frequency, `loss` at half the
    // baud rate: pointsPerBaud * samplesPerUi points from 0 Hz in steps of baud / pointsPerBaud.
    // Empty when the product is not positive.
    static S21Table GetS21(double loss, double baud, int pointsPerBaud, int samplesPerUi);

    // Seven per-mille FFE taps, one UI apart, whose response resembles |S21| below the Nyquist
    // frequency, at the best-fitting delay. The absolute values sum to about 1000, signs kept.
    // With `compute` false nothing is done and the answer is true. False, with the taps
    // untouched, when the parameters leave no grid for the seven taps (uiCount below 7,
    // samplesPerUi below 1, no frequency bin below Nyquist), the table holds too few samples
    // for the interpolation's line fits, or the solution is all zero or not finite.
    static bool CalculateEmulationTaps(int* taps, S21Table table, double baud, bool compute, int uiCount,
                                       int samplesPerUi, double spanFactor, double delayFactor);

    // The least-squares fit behind CalculateEmulationTaps: the seven tap weights, and the delay in
    // samples by which the channel is advanced to fit them best. Nothing when the parameters or
    // the table leave nothing to fit (see above).
    struct EmulationFit {
        double weights[kEmulationTaps];
        int delay;
    };
    static std::optional<EmulationFit> FitEmulationTaps(const S21Table& table, double baud, int uiCount,
                                                        int samplesPerUi, double spanFactor, double delayFactor);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
