// Engine code outside src/platform/ that includes one of the platform's
// libraries (the header is named on the command line). The LayerGuard tests
// compile it with the engine's search path and expect the build to stop.
#include TAVO_LIBRARY_HEADER
