// The unit that carries the test programs' precompiled headers (tests/support/CMakeLists.txt); it has no code.
