#include "models/classes/TableModel.h"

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

// ---- PM and FM jitter injection: the apply flags change nothing

bool TableModel::EnableJitter(JitterSource source, int enable, uint16_t value, EnableForm form) {
    const JitterEnableRow* row = JitterEnableRowFor(model_, source, form);
    return row != nullptr && EnableJitterBody(View(), *row, enable, value);
}

bool TableModel::SetJitterFrequency(JitterSource source, JitterSetting setting, unsigned long frequency, bool apply) {
    if (ListsJitterFrequency(model_, source)) {
        return SetListedJitterFrequencyBody(View(), source, frequency, apply);
    }
    return SetJitter(setting, frequency);
}

bool TableModel::EnableRandomJitter(JitterSource source, JitterSetting setting, int enable) {
    if (JitterEnableRowFor(model_, source, EnableForm::Virtual) != nullptr) {
        return EnableJitter(source, enable, 0, EnableForm::Virtual);
    }
    return SetJitter(setting, enable != 0);
}

bool TableModel::EnablePM(int enable, unsigned short value, bool apply) {
    if (JitterEnableRowFor(model_, JitterSource::Pm, EnableForm::Virtual) == nullptr) {
        return IBert::EnablePM(enable, value, apply);
    }
    return EnableJitter(JitterSource::Pm, enable, value, EnableForm::Virtual);
}

bool TableModel::EnableFM(int enable, unsigned short value, bool apply) {
    if (JitterEnableRowFor(model_, JitterSource::Fm, EnableForm::Virtual) == nullptr) {
        return IBert::EnableFM(enable, value, apply);
    }
    return EnableJitter(JitterSource::Fm, enable, value, EnableForm::Virtual);
}

} // namespace BertAcquisitionManager
} // namespace ZT
