// The example host's road on a connected instance: initialise; board information and capability
// words; a line rate; the configuration file where the model has a loader; the configuration read
// back; loss of signal and modules; a short acquisition. A step the model does not offer prints
// its status and the road goes on.
#ifndef ZT_EXAMPLES_EXAMPLEROAD_H
#define ZT_EXAMPLES_EXAMPLEROAD_H

#include "AcquisitionStep.h"
#include "BertAcquisitionManagerLib.h"
#include "ConfigurationStep.h"
#include "MonitorStep.h"

// What every step of the road answered; -1 for a step that did not run.
struct RoadStatuses {
    int initialise = -1;
    int boardInformation = -1;
    int capabilityWords = -1;
    uint16_t boardId = 0;
    bool hasLoader = false;
    ConfigurationStatuses configuration;
    MonitorStatuses monitor;
    AcquisitionResult acquisition;
};

// The boards whose model loads configuration files (MapleE, MapleELN, SpruceFX).
bool HasConfigurationLoader(uint16_t boardId);

// Runs the road; the acquisition captures every channel the instrument measures, for
// `snapshots` records.
RoadStatuses RunExampleRoad(ztbertmgr* instance, const char* configurationPath, int snapshots);

// True when each step answered success or "not supported" (the model does not offer it) and
// the acquisition delivered records.
bool RoadFinished(const RoadStatuses& road);

#endif
