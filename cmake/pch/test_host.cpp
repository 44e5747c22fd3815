// An empty program that builds the test programs' precompiled header (cmake/Precompiled.cmake):
// it links only the test main, so the tests' compilation waits for nothing else.
