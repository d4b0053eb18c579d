// SPDX-License-Identifier: Apache-2.0
// The public header, included from C++ with every warning an error.
#include "grelm_entry.h"
