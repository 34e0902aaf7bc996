#pragma once
// The reader thread: reads the receiver, cuts AVR lines, dispatches them, sends the
// relay datagrams, serves the SBS-1 clients and expires silent aircraft.

// Thread entry; never returns (a fatal read error ends the process).
void reader_thread();
