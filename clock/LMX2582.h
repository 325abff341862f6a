#ifndef ZT_CLOCK_LMX2582_H
#define ZT_CLOCK_LMX2582_H

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Frequency planner and register image of the LMX2582 PLL synthesizer. All frequencies are in
// MHz.
//
// The fields mirror the chip's register fields one by one. Each field has an update operation
// that clamps it and re-derives what depends on it, like an interactive register calculator;
// CalculateOutput drives them in a fixed order and returns the 46 register words. A model
// creates one object per programming, calls CalculateOutput and sends the words together with
// RegisterNumbers().
class LMX2582 {
public:
    // Loop-bandwidth index into the bandwidth table (0 to 20 are filled; any other value gets an
    // entry with target 0 on first use).
    enum Bandwidth : int {};

    static constexpr std::size_t kRegisterCount = 46;
    // Chip register numbers of the image, in the order the words are produced and written.
    static const std::array<uint16_t, kRegisterCount>& RegisterNumbers();

    LMX2582();

    // Plans `*output` from `*reference` with loop bandwidth `bandwidth` and returns the 46 words
    // (zero-extended 16-bit values) in RegisterNumbers() order. When both outputs reach the same
    // frequency, `*output` receives it (requests above 5500 come back as 5500, below 18.5 as
    // 3550 / 192). Refuses, with an empty result and `*output` untouched, a missing argument, a
    // reference that is not a positive finite number, an output that is not finite, a plan
    // whose phase-detector frequency fell below 1e-7 MHz on the way, and a plan that does not
    // end on finite frequencies. Never throws.
    std::vector<int> CalculateOutput(const double* reference, double* output, Bandwidth bandwidth) noexcept;

    // Reference-path reset and charge-pump search for `bandwidth`.
    void BW(Bandwidth bandwidth);
    // Packs the fields into the image, refills the two member lists and returns the words.
    std::vector<int> Update_Registers();
    void InitializeVariables();

    // Derivations.
    void UpdateFpdFrequency();
    void UpdateVCOFrequency();
    void UpdateVCOGain();
    void UpdateNDivider();
    void CalculateChDiv();
    void UpdateOutMux();
    void UpdateDistribution();
    void UpdateCPGain();
    void UpdateChDiv(double lo, double hi);
    void Adapt();
    void Validate();
    void UpdateALL();
    void Fpd_Near(double target);
    void Fpd_Near2(double target);

    // Field updates: clamp the field, then re-derive.
    void Fosc_FREQ_Update();
    void OSC_2X_Update();
    void MULT_Update();
    void PLL_R_PRE_Update();
    void PLL_R_Update();
    void PLL_N_PRE_Update();
    void Fvco_FREQ_Update();
    void PLL_N_Update();
    void PLL_NUM_Update();
    void PLL_DEN_Update();
    void CP_IUP_Update();
    void CP_EN_Update();
    void CP_ICOARSE_Update();
    void OUTA_MUX_Update();
    void OUTB_MUX_Update();
    void OUTA_PD_Update();
    void OUTB_PD_Update();
    void CHDIV_SEG_SEL_Update();
    void OUTA_PWR_Update();
    void OUTB_PWR_Update();
    void CHDIV_DIST_PD_Update();
    void CHDIV_DISTA_EN_Update();
    void CHDIV_DISTB_EN_Update();
    void CHDIV_EN_Update();
    void CHDIV_SEG1_EN_Update();
    void CHDIV_SEG2_EN_Update();
    void CHDIV_SEG3_EN_Update();
    void CHDIV_SEG1_Update();
    void CHDIV_SEG2_Update();
    void CHDIV_SEG3_Update();
    void VCO_DISTA_PD_Update();
    void VCO_DISTB_PD_Update();
    void FoutA_FREQ_Update();
    void FoutB_FREQ_Update();
    void Fpd_FREQ_Update();

    static long long gcd(long long a, long long b);
    // Fraction in [0, 1) as numerator and denominator over 10^9, reduced. Throws
    // std::out_of_range outside that interval.
    static std::pair<int64_t, int64_t> dec2rat(double x);

    // Register numbers and words of the last Update_Registers, in image order.
    std::vector<uint16_t> registerNumbers;
    std::vector<uint16_t> registerValues;

    // Target of the loop figure of BW, per bandwidth index.
    std::map<Bandwidth, double> bandwidthTable;

    // Register fields.
    int64_t LD_EN;
    int64_t FCAL_HPFD_ADJ;
    int64_t FCAL_LPFD_ADJ;
    int64_t ACAL_EN;
    int64_t FCAL_EN;
    int64_t MUXOUT_SEL;
    int64_t RESET;
    uint16_t POWERDOWN;
    int64_t CAL_CLK_DIV;
    int64_t ACAL_CMP_DELAY;
    int64_t VCO_IDAC_OVR;
    int64_t VCO_CAPCTRL_OVR;
    int64_t OSC_2X;
    int64_t REF_EN;
    int64_t MULT;
    int64_t PLL_R;
    int64_t PLL_R_PRE;
    int64_t CP_EN;
    int64_t PFD_CTL;
    int64_t CP_IDN;
    int64_t CP_IUP;
    int64_t CP_ICOARSE;
    int64_t VCO_IDAC;
    uint16_t VCO_CAPCTRL;
    int64_t R22_LOW_BYTE;
    int64_t VCO_SEL_FORCE;
    int64_t VCO_SEL;
    int64_t FCAL_VCO_SEL_STRT;
    int64_t MASH_DITHER;
    int64_t VCO_DISTB_PD;
    int64_t VCO_DISTA_PD;
    int64_t CHDIV_DIST_PD;
    int64_t CHDIV_EN;
    int64_t CHDIV_SEG2;
    int64_t CHDIV_SEG3_EN;
    int64_t CHDIV_SEG2_EN;
    int64_t CHDIV_SEG1;
    int64_t CHDIV_SEG1_EN;
    int64_t CHDIV_DISTB_EN;
    int64_t CHDIV_DISTA_EN;
    int64_t CHDIV_SEG_SEL;
    int64_t CHDIV_SEG3;
    int64_t PLL_N_PRE;
    int64_t PLL_N;
    int64_t PFD_DLY;
    int64_t PLL_DEN;
    int64_t MASH_SEED;
    int64_t PLL_NUM;
    int64_t OUTA_PWR;
    int64_t OUTB_PD;
    int64_t OUTA_PD;
    int64_t MASH_ORDER;
    int64_t OUTA_MUX;
    uint16_t OUTB_PWR;
    int64_t OUTB_MUX;
    int64_t MUXOUT_HDRV;
    uint16_t LD_TYPE;
    int64_t ACAL_FAST;
    int64_t FCAL_FAST;
    int64_t AJUMP_SIZE;
    int64_t FJUMP_SIZE;

    // Derived quantities.
    double Icp;
    double Fosc;
    double Fpd;
    double Fvco;
    double Kvco;
    double FoutA;
    int64_t CHDIV;
    double FoutB;

    // Words of the last Update_Registers, in image order.
    std::array<uint16_t, kRegisterCount> image;

    // Set when UpdateNDivider had to stand in 1 MHz for a phase-detector frequency too low to
    // divide by; cleared by InitializeVariables. The N divider then belongs to another output, so
    // CalculateOutput refuses such a plan.
    bool fpdReplaced = false;

private:
    void FpdChain();
    void DistributionAndValidate();
    void FoutUpdate(double& fout, int64_t& outMux, int64_t& chdivDistEn, int64_t& vcoDistPd);
    void OutPdUpdate(int64_t outPd, int64_t outMux, int64_t& vcoDistPd, int64_t& chdivDistEn);
    void OutMuxUpdate(int64_t outMux, int64_t& chdivDistEn, int64_t& vcoDistPd);
    void ApplyReferencePath(int64_t osc2x, int64_t mult, int64_t rPre, int64_t r);
};

#endif
