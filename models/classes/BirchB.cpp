#include "models/classes/BirchB.h"

#include "models/operations/LineRatePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

BirchB::BirchB(ztconnection* connection) : TableModel(connection, ModelId::BirchB) {}
BirchB::BirchB() : TableModel(ModelId::BirchB) {}
BirchB::~BirchB() = default;

void BirchB::SetChannels(ADAPTERTYPE adapter) {
    struct Counts {
        int adapter, channels, fecLinks;
    };
    static const Counts kByAdapter[] = {{3, 4, 4}, {4, 8, 1}, {6, 2, 2}};
    numberOfChannels = 8;
    numberOfFECLinks = 8;
    for (const Counts& row : kByAdapter) {
        if (row.adapter == adapter) {
            numberOfChannels = row.channels;
            numberOfFECLinks = row.fecLinks;
        }
    }
}

int BirchB::SearchForDivider(double rate) { return SearchForDividerBody(View(), rate); }

} // namespace BertAcquisitionManager
} // namespace ZT
