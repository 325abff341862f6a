// The installed header on its own: it must bring everything it names and survive a second include.
#include <BertAcquisitionManagerLib.h>
#include <BertAcquisitionManagerLib.h>
