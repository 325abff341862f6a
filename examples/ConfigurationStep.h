#ifndef ZT_EXAMPLES_CONFIGURATIONSTEP_H
#define ZT_EXAMPLES_CONFIGURATIONSTEP_H

// Loads the sample configuration file shipped beside the example host into the instrument at
// `address` and reports the result. Answers 0 unless the instrument cannot be reached.
int RunConfigurationStep(const char* address);

#endif
