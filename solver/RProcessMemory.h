#pragma once
// Memory set-up of a process that runs large problems.
//
// A run at 1e5 points touches a few hundred megabytes, most of it once: the document's text,
// the compiled data, the work arrays and the sparse factors. In 4 KiB pages every first touch
// is a page fault, and at that size the faults cost as much as the whole numeric work. The C
// library backs its heap with transparent huge pages when its start-up tunable asks for it,
// and one arena for all threads lets the run's worker thread reuse the memory the document
// load and the compile have given back instead of touching fresh pages.

#include <string>

// Call first in main(), before any thread is started, with main's argv. Sets one malloc arena
// that keeps what is freed for reuse and, when the environment does not yet say how the heap is to use huge pages, starts the
// program again with the tunable added (once: the new environment says it). A user's own
// glibc.malloc.hugetlb setting stands; set glibc.malloc.hugetlb=0 to run without, for example
// under a profiler that would not follow the restart. Nothing changes in what a run computes.
// Under an address space limit that leaves the restarted program too little to start, it is
// not restarted.
//
// A program that links this file also checks, before any library's constructor runs, that an
// address space limit leaves room for them: the OpenMP runtime that the sparse LU's ordering
// library loads ends the process with its own message and status 1 when its first allocation
// fails. Without that room the program ends at once with "not enough memory: the program's
// start needs more than the X the address space limit leaves" and status 99.
void tuneProcessMemory(char** argv);

// The GLIBC_TUNABLES value to restart with, given the current one (nullptr when unset); empty
// when there is nothing to add.
std::string tunablesWithHugePages(const char* current);
