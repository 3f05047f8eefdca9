#pragma once

#include "Corvella/library/LibraryServices.h"

namespace corvella {

// The neighbours the shared notes library is made with; takes effect only before its first use.
void provideSharedLibraryServices(const LibraryServices& services);

}  // namespace corvella
