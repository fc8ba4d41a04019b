#pragma once

// Where the files the tests read lie, in the source tree or made by the build. The paths are
// compiled into one source file the build writes (test_paths.cpp.in), not given to every test as
// macros: no other file's compile command then names the clone's folder, so a build of another
// clone finds everything else in the compiler cache.
namespace kestrin::test_paths {

const char* SampleTable();          // data/kestrin_conv.csv, the table shipped with the program
const char* Ebook2cwFixture();      // a pass recorded from ebook2cw at 22 wpm
const char* Ebook2cwFastFixture();  // another at 25 wpm, whose codec rings around each mark
const char* TestLocales();          // a German locale the build made; empty if it could not
const char* DecodeProgram();        // kestrin-decode

}  // namespace kestrin::test_paths
