// grelm-entry: the group file as the grelm_entry library reads it, for the
// people who keep that file.
#include <cstdio>

#include "cli.h"

int main(int argc, char** argv) { return grelm_tool::run(argc, argv, stdout, stderr); }
