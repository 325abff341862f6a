#include "models/classes/TableModel.h"

#include "models/operations/PatternInsertionTable.h"
#include "models/operations/ReApplyWriter.h"

namespace ZT {
namespace BertAcquisitionManager {

TableModel::TableModel(ztconnection* connection, ModelId model) : IBert(connection), model_(model) {
    SetRowConstants(true);
}

TableModel::TableModel(ModelId model) : IBert(), model_(model) { SetRowConstants(false); }

TableModel::~TableModel() = default;

void TableModel::SetRowConstants(bool connected) {
    const ModelTraits& row = Row();
    numberOfChannels = row.channels;
    numberOfFECLinks = row.fecLinks;
    maxErrorInsertionIndex = row.errorInsertionLimit;
    rateThreshold = connected ? row.rateThreshold : row.defaultRateThreshold;
    nimbusFitted = row.nimbusFlag;
    elnVariant = row.elnFlag;
}

// ---- Line rate, clocking and re-apply

bool TableModel::GetClockOut(double& frequency) {
    const LineRateRow* row = LineRateRowFor(model_);
    if (row == nullptr || row->clockOut != ClockOutForm::Bands) {
        return IBert::GetClockOut(frequency, false);
    }
    return GetClockOutBody(View(), frequency);
}

bool TableModel::GetClockOut(double& frequency, bool synthesizer) {
    const LineRateRow* row = LineRateRowFor(model_);
    if (row == nullptr || row->clockOut != ClockOutForm::Query) {
        return IBert::GetClockOut(frequency, synthesizer);
    }
    return GetClockOutQueryBody(View(), frequency, synthesizer);
}

bool TableModel::ReApplyConfiguration(unsigned short mask) {
    // A model that re-applies by a form of its own keeps the generic, refusing virtual one.
    if (Row().reApply == ReApplyRoute::Direct) {
        return IBert::ReApplyConfiguration(mask);
    }
    return ReApplyActiveConfiguration(View(), mask, 0);
}

// ---- Patterns, enables and error insertion

bool TableModel::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool apply) {
    if (PatternInsertion(model_).store == UserPatternStore::DoubleLength) {
        return IBert::SetUserDefinedPattern(channel, pattern, apply);
    }
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

} // namespace BertAcquisitionManager
} // namespace ZT
