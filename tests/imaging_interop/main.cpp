// The same start-up and shut-down around the tests as the imaging suite.
#include "imaging/main.cpp"
