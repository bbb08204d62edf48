#pragma once

namespace waygrid {

// Has the record pools take their chunks from memory the kernel may map in large pages
// (transparent huge pages, where it grants them): the records of a big crowd then need far
// fewer address translations. Call once at the start of a program, before any world is made.
void useLargePagesForRecords();

} // namespace waygrid
