// Family-one patterns, enables, error insertion and error rate against the simulated instrument:
// what each model accepts, and the registers each operation writes in which request.

#include "models/classes/AlderB.h"
#include "models/classes/AlderD.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderEN.h"
#include "models/classes/BirchB.h"
#include "models/classes/MapleD.h"
#include "models/classes/MapleE.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
// The instrument's records, not the public ones of the same names.
using ZT::BertAcquisitionManager::ConfigurationSettings;
using ZT::BertAcquisitionManager::ErrorStruct;
using ZT::BertAcquisitionManager::PatternConfig;

// Derives from a model only to reach its protected pendingConfig and activeConfig. The inherited
// constructors keep construction the same as the model's own, so tests can read and preset either
// configuration copy directly.
template <typename Model>
struct Exposed : Model {
    using Model::Model;
    ConfigurationSettings& Pending() { return this->pendingConfig; }
    ConfigurationSettings& Active() { return this->activeConfig; }
};

// A model object with its two configuration copies in reach.
struct Subject {
    // Owns the model. The pending and active pointers point into that object and stay valid as
    // long as this member holds it, even after the Subject itself is moved, because the model
    // stays where it was allocated.
    std::unique_ptr<IBert> object;
    ConfigurationSettings* pending = nullptr;
    ConfigurationSettings* active = nullptr;
    // Lets tests call the interface as s->Method(...), while the raw copies stay reachable as
    // s.pending and s.active.
    IBert* operator->() const { return object.get(); }
};

template <typename Model>
Subject Make(ztconnection* connection) {
    // Both copy pointers are taken while the concrete Exposed type is still known. After the move
    // into the IBert pointer, only the interface is reachable through object.
    auto made = std::make_unique<Exposed<Model>>(connection);
    Subject s;
    s.pending = &made->Pending();
    s.active = &made->Active();
    s.object = std::move(made);
    return s;
}

// One row per model. dCodes selects the d columns of kCodes; it is set for AlderD and MapleD only.
// make builds that model with both configuration copies exposed.
struct ModelEntry {
    const char* name;
    bool dCodes;
    Subject (*make)(ztconnection*);
};
// In ModelId order.
const ModelEntry kModels[] = {
    {"AlderB", false, &Make<AlderB>}, {"AlderD", true, &Make<AlderD>},  {"AlderE", false, &Make<AlderE>},
    {"AlderEN", false, &Make<AlderEN>}, {"BirchB", false, &Make<BirchB>}, {"MapleD", true, &Make<MapleD>},
    {"MapleE", false, &Make<MapleE>},
};
// Indexes kModels by the integer value of the ModelId. This is correct only while kModels lists
// every model in ModelId order.
const ModelEntry& Entry(ModelId id) { return kModels[static_cast<int>(id)]; }
// The full set of models, for tests that check every model.
const ModelId kAllModels[] = {ModelId::AlderB, ModelId::AlderD, ModelId::AlderE, ModelId::AlderEN,
                              ModelId::BirchB, ModelId::MapleD, ModelId::MapleE};

// Sets one bit per listed index; for example, Bits({0, 1, 3}) is 0xB. It is constexpr so that it
// can build the constant capability words below.
constexpr uint64_t Bits(std::initializer_list<int> bits) {
    uint64_t word = 0;
    for (int b : bits) word |= uint64_t{1} << b;
    return word;
}

// The one channel whose inversion bit is cleared in the test profiles. The inversion tests and the
// host test expect invert to be refused only on this channel.
constexpr int kNoInvertChannel = 1;
// The modes offered in word 37: bits 0, 1 and 3, value 0xB. The error-insertion rows check that a
// pending NRZ eye mode tests this word.
constexpr uint64_t kNrzInsertionModes = Bits({0, 1, 3});
// Bits 0, 2, 3, 5 and 9, value 0x22D. Error insertion tests this word for any pending eye mode
// other than NRZ.
constexpr uint64_t kPam4InsertionModes = Bits({0, 2, 3, 5, 9});

// Per-channel register N of channel c in the instrument's address space.
uint32_t ChannelAddress(int registerNumber, int channel) {
    // For example, register 0x205 on channel 6 gives 0x2000 + 0x40A + 0x6000 = 0x840A. Each
    // register takes two address units and each channel a 0x1000 span.
    return static_cast<uint32_t>(0x2000 + 2 * registerNumber + 0x1000 * channel);
}

// (register, channel, words) of every block, for comparing two runs.
using Blocks = std::vector<std::tuple<int, int, std::vector<uint16_t>>>;
// Concatenates the blocks of every request in order. Two runs therefore compare block by block,
// whatever the request boundaries were.
Blocks Flatten(const std::vector<ztsim::RegisterRequest>& requests) {
    Blocks out;
    for (const auto& r : requests)
        for (const auto& b : r.blocks) out.emplace_back(b.registerNumber, b.channel, b.words);
    return out;
}

// Register numbers of one request, in block order. Comparing them with a list fixes both which
// registers a request carries and their order.
std::vector<int> Registers(const ztsim::RegisterRequest& request) {
    std::vector<int> out;
    for (const auto& b : request.blocks) out.push_back(b.registerNumber);
    return out;
}

class PatternInsertionTest : public zttest::ModelTest {
protected:
    // Starts from BoardProfile(8120, 8) and overrides only the capability words these tests depend
    // on.
    static ztsim::Profile Capabilities() {
        ztsim::Profile p = BoardProfile(8120, 8);
        // Every bit, also those of no pattern type: the model's own limits must refuse those.
        p.capabilityWords[20] = p.capabilityWords[21] = ~uint64_t{0};
        // Words 22 and 25 have every bit set except bit kNoInvertChannel. The inversion test
        // relies on this to see invert refused on that channel for both the generator and the
        // checker.
        p.capabilityWords[22] = p.capabilityWords[25] = ~Bits({kNoInvertChannel});
        p.capabilityWords[37] = kNrzInsertionModes;
        p.capabilityWords[38] = kPam4InsertionModes;
        return p;
    }
    // Every test in this fixture starts from this profile. The mode-refusal test later replaces it
    // through SetProfile.
    ztsim::Profile InitialProfile() const override { return Capabilities(); }

    // A model that has read its capability words, with an empty log.
    Subject Ready(ModelId id) {
        // Builds the model on the fixture's simulated connection.
        Subject s = Entry(id).make(Connection());
        // A zeroed 65-word buffer for the options read. Its contents are not checked here.
        unsigned long words[65] = {};
        // Loads the capability words from the simulated instrument. The status-8 refusals in the
        // later tests are decided from these words.
        EXPECT_TRUE(s->ReadFWOptions(words, false));
        // Drops the capability read from the log, so each test sees only the requests its own
        // calls make.
        Sim().ClearLog();
        return s;
    }

    // Adds a single NoReply fault. Tests that call this expect the next operation to fail with
    // status 1, or with 8 when that request is the capability read.
    void FailNextRequest() { Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1}); }
};

// ---- Patterns --------------------------------------------------------------------------------

// Codes of the pattern registers per type; -1 where the model has none.
struct CodeRow {
    // The plain columns apply to models without d codes; the dGenerator and dChecker columns apply
    // to AlderD and MapleD.
    int generator, checker, dGenerator, dChecker;
};
// Indexed by pattern type value. For example, type 1 is written as code 10 by every generator and
// by the plain checkers, while the d checkers refuse it. The last three rows are refused by every
// model and side.
const CodeRow kCodes[kPatternTypeCount] = {
    {0, 0, 0, 0},     {10, 10, 10, -1}, {1, 1, 1, 1},     {2, 2, 2, 2},     {9, 9, 9, 9},
    {3, 3, 3, 3},     {16, 16, 16, 16}, {4, 4, 4, 4},     {5, 5, 5, 5},     {11, 11, 11, -1},
    {8, -1, 8, -1},   {12, -1, 12, -1}, {13, -1, 13, -1}, {14, -1, 14, -1}, {15, 15, 15, -1},
    {6, -1, -1, -1},  {7, -1, -1, -1},  {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1},
};

TEST_F(PatternInsertionTest, PatternAcceptanceByModelSideAndType) {
    // -1, 64 and any value at or beyond kPatternTypeCount fall outside the table. They must be
    // refused like a type whose code is -1.
    const int types[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 64};
    for (ModelId id : kAllModels) {
        const ModelEntry& model = Entry(id);
        Subject s = Ready(id);
        for (bool generator : {true, false}) {
            for (int type : types) {
                // -1 means the model must refuse this type on this side.
                int expected = -1;
                if (type >= 0 && type < kPatternTypeCount) {
                    const CodeRow& row = kCodes[type];
                    // For example, type 15 as a generator writes code 6 on a plain model but is
                    // refused on a d model, whose dGenerator is -1.
                    expected = model.dCodes ? (generator ? row.dGenerator : row.dChecker)
                                            : (generator ? row.generator : row.checker);
                }
                PatternConfig pattern;
                pattern.patternType = static_cast<IBERT_PATTERNTYPE>(type);
                // Clears the log before each call, so the request count covers only this call.
                Sim().ClearLog();
                const bool ok = generator ? s->SetTxPattern(0, pattern, false) : s->SetRxPattern(0, pattern, false);
                const auto requests = Requests();
                const std::string where = std::string(model.name) + (generator ? " generator " : " checker ") +
                                          std::to_string(type);
                // A refusal must report status 8 and send nothing to the instrument.
                if (expected < 0) {
                    EXPECT_FALSE(ok) << where;
                    EXPECT_EQ(s->GetErrorStatus(), 8) << where;
                    EXPECT_TRUE(requests.empty()) << where;
                    continue;
                }
                EXPECT_TRUE(ok) << where;
                ASSERT_EQ(requests.size(), 1u) << where;
                // An accepted type sends exactly one request. The code goes to 0x206 for a
                // generator or 0x209 for a checker, on channel 0.
                const auto* code = requests[0].Find(generator ? 0x206 : 0x209, 0);
                ASSERT_NE(code, nullptr) << where;
                EXPECT_EQ(code->Value(), expected) << where;
                // The active copy records the pattern type, not the register code written for it.
                EXPECT_EQ(generator ? s.active->txPattern[0] : s.active->rxPattern[0], type) << where;
            }
        }
    }
}

TEST_F(PatternInsertionTest, InversionFollowsTheChannelBit) {
    struct Row {
        bool generator;
        int channel;
        bool invert;
        bool ok;
        int written; // inversion register value, -1 when not written
        bool flag;   // inversion flag of both copies afterwards
    };
    const Row rows[] = {
        {true, kNoInvertChannel, true, false, -1, true}, // refused: nothing changes
        {true, kNoInvertChannel, false, true, -1, false},
        {true, 0, true, true, 1, true},
        {true, 0, false, true, 0, false},
        {false, kNoInvertChannel, true, false, -1, true},
        {false, kNoInvertChannel, false, true, -1, false},
        {false, 0, true, true, 1, true},
        {false, 0, false, true, 0, false},
    };
    // One model from each code set is enough here, since inversion depends only on the channel's
    // capability bit.
    for (ModelId id : {ModelId::AlderB, ModelId::MapleD}) {
        Subject s = Ready(id);
        for (const Row& row : rows) {
            const std::string where = std::string(Entry(id).name) + (row.generator ? " tx ch" : " rx ch") +
                                      std::to_string(row.channel) + (row.invert ? " invert" : " plain");
            // References into the flag arrays of the side under test, in both copies, so the same
            // checks serve generator and checker.
            bool (&pendingFlags)[kMaxChannels] = row.generator ? s.pending->txInvert : s.pending->rxInvert;
            bool (&activeFlags)[kMaxChannels] = row.generator ? s.active->txInvert : s.active->rxInvert;
            // Both flags are preset to true. A refusal then shows as flags left untouched, and an
            // accepted plain pattern as both flags going false.
            pendingFlags[row.channel] = activeFlags[row.channel] = true;
            PatternConfig pattern;
            pattern.patternType = PRBS31;
            pattern.invert = row.invert;
            Sim().ClearLog();
            const bool ok = row.generator ? s->SetTxPattern(row.channel, pattern, false)
                                          : s->SetRxPattern(row.channel, pattern, false);
            const auto requests = Requests();
            EXPECT_EQ(ok, row.ok) << where;
            EXPECT_EQ(pendingFlags[row.channel], row.flag) << where;
            EXPECT_EQ(activeFlags[row.channel], row.flag) << where;
            if (!row.ok) {
                EXPECT_EQ(s->GetErrorStatus(), 8) << where;
                EXPECT_TRUE(requests.empty()) << where;
                continue;
            }
            ASSERT_EQ(requests.size(), 1u) << where;
            // The inversion register is 0x20A for a generator and 0x20B for a checker. On
            // kNoInvertChannel a plain pattern is accepted, but this register is not written at
            // all.
            const auto* inversion = requests[0].Find(row.generator ? 0x20A : 0x20B, row.channel);
            if (row.written < 0) {
                EXPECT_EQ(inversion, nullptr) << where;
            } else {
                ASSERT_NE(inversion, nullptr) << where;
                EXPECT_EQ(inversion->Value(), row.written) << where;
            }
        }
    }
}

// ---- User patterns ---------------------------------------------------------------------------

UserDefinedPatternDefinition Pattern(uint64_t first, uint8_t firstByte, uint64_t second, uint8_t secondByte) {
    // Builds a user pattern from its two 64-bit words and their two bytes.
    UserDefinedPatternDefinition p;
    p.firstWord = first;
    p.firstByte = firstByte;
    p.secondWord = second;
    p.secondByte = secondByte;
    return p;
}

// Checks the four user-pattern registers of one channel. 0x22C and 0x230 each carry a word list,
// while 0x24C and 0x24D carry a single word each for the bytes.
void ExpectUserPattern(const ztsim::RegisterRequest& request, int channel, const std::vector<uint16_t>& first,
                       const std::vector<uint16_t>& second, uint16_t firstByte, uint16_t secondByte,
                       const std::string& where) {
    const auto* w0 = request.Find(0x22C, channel);
    const auto* w1 = request.Find(0x230, channel);
    const auto* b0 = request.Find(0x24C, channel);
    const auto* b1 = request.Find(0x24D, channel);
    ASSERT_TRUE(w0 && w1 && b0 && b1) << where;
    EXPECT_EQ(w0->words, first) << where;
    EXPECT_EQ(w1->words, second) << where;
    EXPECT_EQ(b0->words, std::vector<uint16_t>{firstByte}) << where;
    EXPECT_EQ(b1->words, std::vector<uint16_t>{secondByte}) << where;
}

TEST_F(PatternInsertionTest, UserPatternLoadsWordsMostSignificantFirst) {
    struct Row {
        ModelId model;
        bool secondKept; // false: a single-word generator, second word and byte stored and sent as 0
    };
    const Row rows[] = {{ModelId::AlderE, true}, {ModelId::MapleD, true}, {ModelId::MapleE, false}};
    // Every nibble differs, so any wrong ordering of the 16-bit pieces shows up in the comparison.
    const auto loaded = Pattern(0x0123456789ABCDEFull, 0xA5, 0xFEDCBA9876543210ull, 0x5A);
    for (const Row& row : rows) {
        const std::string where = Entry(row.model).name;
        Subject s = Ready(row.model);
        // Channel 2 is used, so the per-channel lookups in ExpectUserPattern test the right
        // channel.
        ASSERT_TRUE(s->SetUserDefinedPattern(2, loaded, false)) << where;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << where;
        // A user pattern is sent as one request with all four registers in this order.
        EXPECT_EQ(Registers(requests[0]), (std::vector<int>{0x22C, 0x230, 0x24C, 0x24D})) << where;
        // The words are split most significant first: 0xFEDCBA9876543210 becomes FEDC, BA98, 7654,
        // 3210. For MapleE the second word is sent as four zeros.
        const std::vector<uint16_t> second =
            row.secondKept ? std::vector<uint16_t>{0xFEDC, 0xBA98, 0x7654, 0x3210} : std::vector<uint16_t>{0, 0, 0, 0};
        ExpectUserPattern(requests[0], 2, {0x0123, 0x4567, 0x89AB, 0xCDEF}, second, 0xA5, row.secondKept ? 0x5A : 0,
                          where);
        // Both copies store what was sent, including MapleE's zeroed second word and byte.
        for (const ConfigurationSettings* copy : {s.pending, s.active}) {
            const auto& p = copy->userPattern[2];
            EXPECT_EQ(p.firstWord, loaded.firstWord) << where;
            EXPECT_EQ(p.firstByte, loaded.firstByte) << where;
            EXPECT_EQ(p.secondWord, row.secondKept ? loaded.secondWord : 0u) << where;
            EXPECT_EQ(p.secondByte, row.secondKept ? loaded.secondByte : 0u) << where;
        }
    }
}

TEST_F(PatternInsertionTest, UserDefinedSendsTheActiveWordsWithTheCode) {
    for (ModelId id : {ModelId::AlderB, ModelId::MapleD}) {
        Subject s = Ready(id);
        // Covers a channel that can invert and the one that cannot, since that decides whether the
        // inversion register joins the request.
        for (int channel : {0, kNoInvertChannel}) {
            const std::string where = std::string(Entry(id).name) + " ch" + std::to_string(channel);
            ASSERT_TRUE(s->SetUserDefinedPattern(channel, Pattern(0x1111222233334444ull, 0x11, 0x5555666677778888ull, 0x22),
                                                 false));
            // A load the instrument never took stays pending only.
            FailNextRequest();
            // The second load is sent into a failing request, so only the pending copy changes.
            EXPECT_FALSE(s->SetUserDefinedPattern(channel, Pattern(0x9999ull, 0x99, 0x9999ull, 0x99), false)) << where;
            EXPECT_EQ(s->GetErrorStatus(), 1) << where;
            EXPECT_EQ(s.pending->userPattern[channel].firstWord, 0x9999u) << where;
            // The active copy keeps the first load, and the next step must send these words rather
            // than the pending ones.
            EXPECT_EQ(s.active->userPattern[channel].firstWord, 0x1111222233334444u) << where;

            PatternConfig pattern;
            pattern.patternType = USERDEFINED;
            Sim().ClearLog();
            ASSERT_TRUE(s->SetTxPattern(channel, pattern, false)) << where;
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u) << where;
            // The code register comes first, then the four user-pattern registers. The inversion
            // register 0x20A is added only on a channel that can invert.
            std::vector<int> expected{0x206, 0x22C, 0x230, 0x24C, 0x24D};
            if (channel != kNoInvertChannel) expected.push_back(0x20A);
            EXPECT_EQ(Registers(requests[0]), expected) << where;
            // USERDEFINED is written as code 8 on both models.
            EXPECT_EQ(requests[0].Find(0x206, channel)->Value(), 8) << where;
            // The words sent are those of the first, active load, split most significant first,
            // not the pending 0x9999 load.
            ExpectUserPattern(requests[0], channel, {0x1111, 0x2222, 0x3333, 0x4444}, {0x5555, 0x6666, 0x7777, 0x8888},
                              0x11, 0x22, where);
        }
    }
}

// ---- Enables and their state ------------------------------------------------------------------

TEST_F(PatternInsertionTest, EnablesWriteAndStatusReadsBitZeroOfTheLowByte) {
    struct Side {
        const char* name;
        int reg;
        std::function<bool(IBert*, int, bool)> enable;
        std::function<bool(IBert*, int, bool*)> status;
    };
    // The tx side uses register 0x205 and the rx side 0x208. The lambdas adapt each IBert method
    // to one signature so a single loop covers both sides.
    const Side sides[] = {
        {"tx", 0x205, [](IBert* d, int c, bool on) { return d->TxEnable(c, on); },
         [](IBert* d, int c, bool* out) { return d->GetTxStatus(c, out); }},
        {"rx", 0x208, [](IBert* d, int c, bool on) { return d->RxEnable(c, on); },
         [](IBert* d, int c, bool* out) { return d->GetRxStatus(c, out); }},
    };
    // The register as the instrument holds it, and the state it reports.
    const std::pair<uint16_t, bool> reads[] = {{0x0001, true}, {0x0003, true}, {0x0100, false}, {0xFFFE, false},
                                               {0x0000, false}};
    // BirchB on channel 6, a channel well inside its range.
    Subject s = Ready(ModelId::BirchB);
    const int channel = 6;
    for (const Side& side : sides) {
        // Picks the flag arrays of the side under test by its register number.
        bool (&pending)[kMaxChannels] = side.reg == 0x205 ? s.pending->txEnable : s.pending->rxEnable;
        bool (&active)[kMaxChannels] = side.reg == 0x205 ? s.active->txEnable : s.active->rxEnable;
        for (bool on : {true, false}) {
            Sim().ClearLog();
            // An enable writes 1 or 0 to the side's register in one request and sets both copies
            // to the same value.
            ASSERT_TRUE(side.enable(s.object.get(), channel, on)) << side.name;
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u) << side.name;
            EXPECT_EQ(requests[0].Find(side.reg, channel)->Value(), on ? 1 : 0) << side.name;
            EXPECT_EQ(pending[channel], on) << side.name;
            EXPECT_EQ(active[channel], on) << side.name;
            // What the instrument reports is read back, whatever the copies hold.
            bool reported = !on;
            // reported starts opposite to the expected value, so a status call that left it
            // untouched would fail the check.
            ASSERT_TRUE(side.status(s.object.get(), channel, &reported)) << side.name;
            EXPECT_EQ(reported, on) << side.name;
        }
        for (const auto& read : reads) {
            // Sets the register directly in simulated memory at its per-channel address, bypassing
            // the model, so only the read path is tested.
            Sim().SetWord(ChannelAddress(side.reg, channel), read.first);
            bool reported = !read.second;
            ASSERT_TRUE(side.status(s.object.get(), channel, &reported)) << side.name << " " << read.first;
            EXPECT_EQ(reported, read.second) << side.name << " " << read.first;
        }
        // A failed read leaves the caller's flag alone; a failed write leaves the active copy alone.
        for (bool before : {true, false}) {
            // The register holds the opposite of before, so a failed read that still wrote the
            // flag would be caught.
            Sim().SetWord(ChannelAddress(side.reg, channel), before ? 0 : 1);
            bool reported = before;
            FailNextRequest();
            EXPECT_FALSE(side.status(s.object.get(), channel, &reported)) << side.name;
            EXPECT_EQ(reported, before) << side.name;
        }
        // The loop above ended with the enable off. This failing enable to on must leave status 1,
        // set the pending flag and leave the active one false.
        FailNextRequest();
        EXPECT_FALSE(side.enable(s.object.get(), channel, true)) << side.name;
        EXPECT_EQ(s->GetErrorStatus(), 1) << side.name;
        EXPECT_TRUE(pending[channel]) << side.name;
        EXPECT_FALSE(active[channel]) << side.name;
    }
}

// ---- Error insertion ----------------------------------------------------------------------------

TEST_F(PatternInsertionTest, ErrorInsertionStopsThenWritesControlAndRunWords) {
    struct Row {
        ModelId model;
        IBERT_EYEMODE_POPLAR pendingEye;
        int32_t mode;
        int index, limit;
        int status;        // 0: accepted
        uint16_t control;  // 0x22A
        uint16_t run;      // 0x22B
    };
    // Eye mode value 2 has no name here. The rows show it tests word 38: mode 2, absent from the
    // NRZ word, is accepted.
    const auto eye2 = static_cast<IBERT_EYEMODE_POPLAR>(2);
    // The control word is the index shifted left by 8, combined with the mode's low three bits;
    // the run word is 0x8000 combined with the limit. For example, index 3, mode 2 and limit 5
    // give 0x0302 and 0x8005. The capability bit tested is the mode taken into 0..63, so -55 gives
    // 9 and 64 gives 0. AlderB, AlderD, BirchB and MapleD refuse 128 with status 4, while AlderE,
    // AlderEN and MapleE take up to 255.
    const Row rows[] = {
        {ModelId::AlderB, PAM4, 2, 3, 5, 0, 0x0302, 0x8005},
        {ModelId::AlderB, PAM4, 9, 0, 0, 0, 0x0001, 0x8000},  // bit 9 of the PAM4 word, mode bits 001
        {ModelId::AlderB, NRZ, 9, 0, 0, 8, 0, 0},             // the NRZ word lacks bit 9
        {ModelId::AlderB, NRZ, 1, 4, 4, 0, 0x0401, 0x8004},   // pending NRZ tests word 37 ...
        {ModelId::AlderB, PAM4, 1, 4, 4, 8, 0, 0},            // ... anything else word 38
        {ModelId::AlderB, NRZ, 2, 4, 4, 8, 0, 0},
        {ModelId::AlderB, eye2, 2, 4, 4, 0, 0x0402, 0x8004},
        {ModelId::AlderB, PAM4, -55, 1, 1, 0, 0x0101, 0x8001}, // bit 9, never a negative shift
        {ModelId::AlderB, PAM4, -1, 1, 1, 8, 0, 0},           // bit 63
        {ModelId::AlderB, PAM4, 64, 1, 1, 0, 0x0100, 0x8001}, // bit 0
        {ModelId::AlderB, PAM4, 4, 200, 1, 8, 0, 0},          // capability before range
        {ModelId::AlderB, PAM4, 2, 127, 127, 0, 0x7F02, 0x807F},
        {ModelId::AlderB, PAM4, 2, 128, 0, 4, 0, 0},
        {ModelId::AlderB, PAM4, 2, 0, 128, 4, 0, 0},
        {ModelId::AlderD, PAM4, 2, 128, 0, 4, 0, 0},
        {ModelId::BirchB, PAM4, 2, 0, 128, 4, 0, 0},
        {ModelId::MapleD, PAM4, 3, 127, 127, 0, 0x7F03, 0x807F},
        {ModelId::MapleD, PAM4, 3, 128, 127, 4, 0, 0},
        {ModelId::AlderE, PAM4, 5, 255, 255, 0, 0xFF05, 0x80FF},
        {ModelId::AlderEN, PAM4, 5, 255, 128, 0, 0xFF05, 0x8080},
        {ModelId::MapleE, NRZ, 3, 128, 255, 0, 0x8003, 0x80FF},
    };
    for (const Row& row : rows) {
        const std::string where = std::string(Entry(row.model).name) + " mode " + std::to_string(row.mode) +
                                  " index " + std::to_string(row.index) + " limit " + std::to_string(row.limit);
        Subject s = Ready(row.model);
        // The pending eye mode decides whether word 37 or word 38 is tested.
        s.pending->eyeMode = row.pendingEye;
        // Insertion is marked on in both copies, so the test can see which copy the call changes.
        s.pending->errorInsertionOn[3] = s.active->errorInsertionOn[3] = true;
        ErrorStruct setting;
        setting.mode = row.mode;
        // Index and limit pass through uint8_t, so the rows stay within 0..255.
        setting.index = static_cast<uint8_t>(row.index);
        setting.limit = static_cast<uint8_t>(row.limit);
        const bool ok = s->SetErrorInsertion(3, setting, false);
        const auto requests = Requests();
        if (row.status != 0) {
            EXPECT_FALSE(ok) << where;
            EXPECT_EQ(s->GetErrorStatus(), row.status) << where;
            EXPECT_TRUE(requests.empty()) << where;
            // A refusal leaves the pending mode at 0 and the active insertion flag on.
            EXPECT_EQ(s.pending->errorInsertionMode[3], 0) << where;
            EXPECT_TRUE(s.active->errorInsertionOn[3]) << where;
            continue;
        }
        ASSERT_TRUE(ok) << where;
        // An accepted setting sends two requests. The first stops insertion by writing 0 to 0x22B;
        // the second writes the control word, then the run word.
        ASSERT_EQ(requests.size(), 2u) << where;
        EXPECT_EQ(Registers(requests[0]), std::vector<int>{0x22B}) << where;
        EXPECT_EQ(requests[0].Find(0x22B, 3)->Value(), 0) << where;
        EXPECT_EQ(Registers(requests[1]), (std::vector<int>{0x22A, 0x22B})) << where;
        EXPECT_EQ(requests[1].Find(0x22A, 3)->Value(), row.control) << where;
        EXPECT_EQ(requests[1].Find(0x22B, 3)->Value(), row.run) << where;
        for (const ConfigurationSettings* copy : {s.pending, s.active}) {
            EXPECT_EQ(copy->errorInsertionMode[3], row.mode) << where;
            EXPECT_EQ(copy->errorInsertionIndex[3], row.index) << where;
            EXPECT_EQ(copy->errorInsertionLimit[3], row.limit) << where;
        }
        // After success, the active copy shows insertion on and the pending copy shows it off.
        EXPECT_TRUE(s.active->errorInsertionOn[3]) << where;
        EXPECT_FALSE(s.pending->errorInsertionOn[3]) << where;
    }
}

TEST_F(PatternInsertionTest, StopAndItsFailures) {
    Subject s = Ready(ModelId::AlderE);
    // Marked on in both copies, so the stop's effect on each one is visible.
    s.pending->errorInsertionOn[0] = s.active->errorInsertionOn[0] = true;
    ASSERT_TRUE(s->StopErrorInsertion(0, false));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Registers(requests[0]), std::vector<int>{0x22B});
    // A stop writes only 0 to the run register, in one request, and clears the flag in both
    // copies.
    EXPECT_EQ(requests[0].Find(0x22B, 0)->Value(), 0x0000);
    EXPECT_FALSE(s.pending->errorInsertionOn[0]);
    EXPECT_FALSE(s.active->errorInsertionOn[0]);

    ErrorStruct first;
    first.mode = 0;
    first.index = 1;
    first.limit = 1;
    // This becomes the active setting that the failing calls below must leave in place.
    ASSERT_TRUE(s->SetErrorInsertion(0, first, false));

    // A stop the instrument never answers ends the setting after that one request.
    ErrorStruct second;
    second.mode = 2;
    second.index = 3;
    second.limit = 5;
    Sim().ClearLog();
    FailNextRequest();
    // With the stop unanswered, only one request goes out. The pending copy takes the new values
    // with insertion off, while the active copy keeps the first setting with insertion on.
    EXPECT_FALSE(s->SetErrorInsertion(0, second, false));
    EXPECT_EQ(s->GetErrorStatus(), 1);
    requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Registers(requests[0]), std::vector<int>{0x22B});
    EXPECT_EQ(s.pending->errorInsertionMode[0], 2);
    EXPECT_EQ(s.pending->errorInsertionIndex[0], 3);
    EXPECT_EQ(s.pending->errorInsertionLimit[0], 5);
    EXPECT_FALSE(s.pending->errorInsertionOn[0]);
    EXPECT_EQ(s.active->errorInsertionMode[0], 0);
    EXPECT_EQ(s.active->errorInsertionIndex[0], 1);
    EXPECT_EQ(s.active->errorInsertionLimit[0], 1);
    EXPECT_TRUE(s.active->errorInsertionOn[0]);

    // The stop goes through, the new setting does not: insertion is off, the setting pending.
    ErrorStruct third;
    third.mode = 3;
    third.index = 7;
    third.limit = 9;
    // The fault is keyed to the number two past the last logged request. The next call's stop, one
    // past, is answered and its control and run write is not; FaultFired confirms the fault hit
    // exactly once.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, Sim().Log().back().number + 2, 0, 1});
    Sim().ClearLog();
    EXPECT_FALSE(s->SetErrorInsertion(0, third, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(s->GetErrorStatus(), 1);
    // Both requests were sent. The active index stays at 1 while the active copy shows insertion
    // off.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(s.pending->errorInsertionIndex[0], 7);
    EXPECT_EQ(s.active->errorInsertionIndex[0], 1);
    EXPECT_FALSE(s.active->errorInsertionOn[0]);
}

TEST_F(PatternInsertionTest, UnreadableCapabilitiesRefuseBeforeAnyWrite) {
    PatternConfig pattern;
    pattern.patternType = PRBS7;
    const std::function<bool(IBert*)> calls[] = {
        [&](IBert* d) { return d->SetTxPattern(0, pattern, false); },
        [&](IBert* d) { return d->SetRxPattern(0, pattern, false); },
        [](IBert* d) { return d->SetErrorInsertion(0, ErrorStruct{}, false); },
    };
    for (ModelId id : {ModelId::AlderB, ModelId::MapleD}) {
        for (const auto& call : calls) {
            // Built without Ready, so the capability words have not been read yet.
            Subject s = Entry(id).make(Connection());
            Sim().ClearLog();
            FailNextRequest(); // the capability block
            // The call's only request is the capability read, which fails and is not a write. The
            // call returns false with status 8.
            EXPECT_FALSE(call(s.object.get())) << Entry(id).name;
            EXPECT_EQ(s->GetErrorStatus(), 8) << Entry(id).name;
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u) << Entry(id).name;
            EXPECT_FALSE(requests[0].write) << Entry(id).name;
        }
    }
}

// ---- Error rate ---------------------------------------------------------------------------------

TEST_F(PatternInsertionTest, ErrorRateChoosesTheClosestSetting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto eye2 = static_cast<IBERT_EYEMODE_POPLAR>(2);
    struct Row {
        ModelId model;
        double lineRate;
        IBERT_EYEMODE_POPLAR eye; // active
        double rate;
        bool ok;
        int mode, index, limit;
        double obtained;
        int pendingEye; // -1: as the active one
    };
    // obtained is the line rate times 1000 divided by a whole-number interval; for example,
    // 100.7080078125 = 25781.25 / 256 and 500 = 500 / 1. The failing rows cover out-of-reach
    // rates, zero, negative and NaN rates, NaN, infinite and zero line rates, and eye mode 2.
    const Row rows[] = {
        {ModelId::AlderE, 25.78125, PAM4, 1.0, true, 0, 200, 255, 25781.25 / 25728, -1},
        {ModelId::AlderB, 25.78125, PAM4, 1.0, false, 0, 0, 0, 0, -1}, // index 200 above 127
        {ModelId::AlderB, 25.78125, PAM4, 100.0, true, 0, 1, 127, 100.7080078125, -1},
        {ModelId::AlderE, 25.78125, PAM4, 1000.0, true, 3, 12, 255, 25781.25 / 26, -1},
        {ModelId::AlderE, 25.78125, PAM4, 1000.0001, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, NRZ, 1.0, false, 0, 0, 0, 0, -1}, // floor(x) 25781 above 16384
        {ModelId::AlderB, 25.78125, NRZ, 10.0, true, 0, 39, 127, 10.07080078125, -1},
        {ModelId::AlderD, 26.5625, PAM4, 50.0, true, 2, 16, 127, 48.828125, -1},
        {ModelId::AlderD, 26.5625, PAM4, 0.5, false, 0, 0, 0, 0, -1}, // floor(x) above 8192
        {ModelId::AlderEN, 26.5625, PAM4, 100.0, true, 3, 132, 255, 26562.5 / 266, -1},
        {ModelId::AlderEN, 26.5625, NRZ, 100.0, true, 0, 3, 255, 26562.5 / 256, -1},
        {ModelId::BirchB, 25.78125, PAM4, 200.0, true, 0, 0, 127, 201.416015625, -1}, // index 128 out of reach
        {ModelId::MapleE, 25.78125, PAM4, 200.0, true, 5, 128, 255, 25781.25 / 129, -1},
        {ModelId::MapleD, 0.5, PAM4, 1000.0, true, 5, 1, 127, 500.0, -1}, // interval 0 passed over
        {ModelId::AlderE, 25.78125, NRZ, 300.0, true, 3, 85, 255, 25781.25 / 86, PAM4}, // active eye mode rules
        {ModelId::AlderE, 25.78125, PAM4, 0.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, -0.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, -1e-9, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, -1.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, PAM4, nan, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, nan, PAM4, 100.0, false, 0, 0, 0, 0, -1}, // an erased line-rate register
        {ModelId::AlderE, inf, PAM4, 100.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 0.0, PAM4, 100.0, false, 0, 0, 0, 0, -1},
        {ModelId::AlderE, 25.78125, eye2, 100.0, false, 0, 0, 0, 0, -1},
    };
    for (const Row& row : rows) {
        const std::string where = std::string(Entry(row.model).name) + " " + std::to_string(row.lineRate) + " eye " +
                                  std::to_string(row.eye) + " rate " + std::to_string(row.rate);
        Subject s = Ready(row.model);
        // The line rate and eye mode are set on the active copy. The pending eye mode matches it
        // except in the row that shows the active one decides.
        s.active->lineRate = row.lineRate;
        s.active->eyeMode = row.eye;
        s.pending->eyeMode = row.pendingEye < 0 ? row.eye : static_cast<IBERT_EYEMODE_POPLAR>(row.pendingEye);
        // The sentinel -7 shows whether a refused call wrote obtained.
        double obtained = -7.0;
        const bool ok = s->SetErrorRate(1, row.rate, obtained, false);
        const auto requests = Requests();
        if (!row.ok) {
            EXPECT_FALSE(ok) << where;
            // Rate refusals in these rows report status 1. A chosen mode missing from the
            // capability word gives 8 instead, as the next test shows.
            EXPECT_EQ(s->GetErrorStatus(), 1) << where;
            EXPECT_TRUE(requests.empty()) << where;
            EXPECT_EQ(obtained, -7.0) << where;
            continue;
        }
        ASSERT_TRUE(ok) << where;
        EXPECT_DOUBLE_EQ(obtained, row.obtained) << where;
        // Like SetErrorInsertion, the call sends a stop followed by the control and run words,
        // here on channel 1.
        ASSERT_EQ(requests.size(), 2u) << where;
        // The same encoding as error insertion: control is the index shifted left by 8 combined
        // with the mode; run is 0x8000 combined with the limit.
        EXPECT_EQ(requests[1].Find(0x22A, 1)->Value(), (row.index << 8) | row.mode) << where;
        EXPECT_EQ(requests[1].Find(0x22B, 1)->Value(), 0x8000 | row.limit) << where;
        EXPECT_EQ(s.active->errorInsertionMode[1], row.mode) << where;
        EXPECT_EQ(s.active->errorInsertionIndex[1], row.index) << where;
        EXPECT_EQ(s.active->errorInsertionLimit[1], row.limit) << where;
    }
}

TEST_F(PatternInsertionTest, ErrorRateEndsWhenItsModeIsNotOffered) {
    // Mode 3 (step 64) wins at 1000; step 128 (mode 5) would give the same interval but is not
    // tried once the chosen mode is refused.
    ztsim::Profile profile = Capabilities();
    // Word 38 without bit 3, so the mode this target selects is not offered.
    profile.capabilityWords[38] = Bits({0, 2, 5});
    Sim().SetProfile(profile);
    Subject s = Ready(ModelId::AlderE);
    s.active->lineRate = 25.78125;
    double obtained = -7.0;
    // The call refuses with status 8, sends no request and leaves obtained untouched.
    EXPECT_FALSE(s->SetErrorRate(0, 1000.0, obtained, false));
    EXPECT_EQ(s->GetErrorStatus(), 8);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(obtained, -7.0);
}

// ---- Shared conventions ---------------------------------------------------------------------------

using Operation = std::function<bool(IBert*, int channel, bool apply)>;
struct NamedOperation {
    const char* name;
    Operation run;
};

// Builds one call per channel operation, each taking a channel and the apply flag. Values are
// captured by copy, and the mutable lambdas write their own copies of flag and obtained. The
// enable calls and status reads ignore the apply flag.
std::vector<NamedOperation> ChannelOperations() {
    PatternConfig pattern;
    pattern.patternType = USERDEFINED;
    pattern.invert = true;
    ErrorStruct setting;
    setting.mode = 2;
    setting.index = 3;
    setting.limit = 5;
    const auto user = Pattern(0x0102030405060708ull, 1, 0x1112131415161718ull, 2);
    bool flag = false;
    double obtained = 0;
    return {
        {"SetTxPattern", [=](IBert* d, int c, bool a) { return d->SetTxPattern(c, pattern, a); }},
        {"SetRxPattern",
         [=](IBert* d, int c, bool a) {
             // The rx call uses its own PRBS13 pattern with invert, not the tx call's USERDEFINED
             // pattern.
             PatternConfig rx;
             rx.patternType = PRBS13;
             rx.invert = true;
             return d->SetRxPattern(c, rx, a);
         }},
        {"SetUserDefinedPattern", [=](IBert* d, int c, bool a) { return d->SetUserDefinedPattern(c, user, a); }},
        {"StopErrorInsertion", [](IBert* d, int c, bool a) { return d->StopErrorInsertion(c, a); }},
        {"SetErrorInsertion", [=](IBert* d, int c, bool a) { return d->SetErrorInsertion(c, setting, a); }},
        {"SetErrorRate", [=](IBert* d, int c, bool a) mutable { return d->SetErrorRate(c, 100.0, obtained, a); }},
        {"TxEnable", [](IBert* d, int c, bool) { return d->TxEnable(c, true); }},
        {"RxEnable", [](IBert* d, int c, bool) { return d->RxEnable(c, true); }},
        {"GetTxStatus", [=](IBert* d, int c, bool) mutable { return d->GetTxStatus(c, &flag); }},
        {"GetRxStatus", [=](IBert* d, int c, bool) mutable { return d->GetRxStatus(c, &flag); }},
    };
}

TEST_F(PatternInsertionTest, ApplyFlagChangesNothingOnTheWire) {
    for (const NamedOperation& op : ChannelOperations()) {
        Blocks runs[2];
        for (bool apply : {false, true}) {
            // A fresh AlderEN for each run, so both runs start from the same state.
            Subject s = Ready(ModelId::AlderEN);
            // Without a line rate, SetErrorRate would refuse, as the host test shows.
            s.active->lineRate = 25.78125;
            // Channel 2 can invert, so the inverting patterns are accepted.
            ASSERT_TRUE(op.run(s.object.get(), 2, apply)) << op.name << " apply " << apply;
            runs[apply ? 1 : 0] = Flatten(Requests());
            // CountWrites(0x1500) must stay zero whichever way the apply flag is set.
            EXPECT_EQ(Sim().CountWrites(0x1500), 0) << op.name;
        }
        // The block sequences with and without apply must be identical, and at least one block
        // must have been sent.
        EXPECT_EQ(runs[0], runs[1]) << op.name;
        EXPECT_FALSE(runs[0].empty()) << op.name;
    }
}

TEST_F(PatternInsertionTest, ChannelOutsideTheRecordsIsRefusedUntouched) {
    Subject s = Ready(ModelId::MapleE);
    s.active->lineRate = 25.78125;
    for (const NamedOperation& op : ChannelOperations()) {
        // Channels -1, 16 and 1 << 20 must be refused by every operation with status 4.
        for (int channel : {-1, 16, 1 << 20}) {
            EXPECT_FALSE(op.run(s.object.get(), channel, false)) << op.name << " " << channel;
            EXPECT_EQ(s->GetErrorStatus(), 4) << op.name << " " << channel;
        }
    }
    // None of those refused calls reached the instrument.
    EXPECT_TRUE(Requests().empty());
    // Channels up to 15 reach the instrument, beyond the model's own eight.
    EXPECT_TRUE(s->TxEnable(15, true));
    // Channel 15 produces one request writing 0x205 for that channel.
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_NE(Requests()[0].Find(0x205, 15), nullptr);
    // No place to put the state: refused without an exchange.
    Sim().ClearLog();
    // A null output pointer is refused before any request is sent.
    EXPECT_FALSE(s->GetTxStatus(0, nullptr));
    EXPECT_TRUE(Requests().empty());
}

// ---- Through the host's functions -----------------------------------------------------------

class PatternExports : public zttest::InstanceTest {};

TEST_F(PatternExports, HostCallsReachTheModelAndItsRefusals) {
    ztsim::Profile profile;
    profile.boardId = 8120; // AlderB
    // Word 20 has only bit 8 set, word 22 clears only kNoInvertChannel, and word 38 offers only
    // mode 2.
    profile.capabilityWords[20] = Bits({8});
    profile.capabilityWords[22] = ~Bits({kNoInvertChannel});
    profile.capabilityWords[38] = Bits({2});
    // Restarts the instance on this profile, so opening reads these capability words.
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);

    ::PatternConfig pattern{PRBS31, true, 0};
    // Invert on kNoInvertChannel is refused with NOT_SUPPORTED, while the same pattern without
    // invert succeeds.
    EXPECT_EQ(ztbertmgr_setTxPattern(instance_, kNoInvertChannel, pattern, false), BERTMGR_NOT_SUPPORTED);
    pattern.invert = false;
    EXPECT_EQ(ztbertmgr_setTxPattern(instance_, kNoInvertChannel, pattern, false), BERTMGR_SUCCESS);

    bool on = false;
    // Enabling channel 2 and reading its status back reports it on through the host functions.
    EXPECT_EQ(ztbertmgr_TxEnable(instance_, 2, true), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_getTxStatus(instance_, 2, &on), BERTMGR_SUCCESS);
    EXPECT_TRUE(on);
    // Channel 16 is refused with OUT_OF_RANGE, as in the model-level channel test.
    EXPECT_EQ(ztbertmgr_TxEnable(instance_, 16, true), BERTMGR_OUT_OF_RANGE);

    ::ErrorStruct setting{2, 128, 0};
    // Index 128 is refused with OUT_OF_RANGE on AlderB, and index 127 is accepted.
    EXPECT_EQ(ztbertmgr_setErrorPattern(instance_, 0, setting, false), BERTMGR_OUT_OF_RANGE);
    setting.index = 127;
    EXPECT_EQ(ztbertmgr_setErrorPattern(instance_, 0, setting, false), BERTMGR_SUCCESS);
    // No line rate has been set: there is no period to divide.
    double obtained = -7.0;
    // With no line rate set, the host call returns FAILED and leaves obtained at its sentinel.
    EXPECT_EQ(ztbertmgr_setErrorRate(instance_, 0, 100.0, &obtained, false), BERTMGR_FAILED);
    EXPECT_EQ(obtained, -7.0);
}

} // namespace
