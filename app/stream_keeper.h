// A copy of every job's printer stream, kept in the spool folder for the
// preview pages: SPOOL/stream-PRINTER-JOB.prn, named from the printer's and
// the job's numeric ids only. Written as the bytes go to the device (a sink
// in front of the device's), dropped when PAPPL forgets the job, beyond the
// newest kept_streams_per_printer of a printer, and with the printer.
#pragma once

#include <cstdio>
#include <vector>

#include <pappl/pappl.h>

#include "output/printer_sink.h"

// How many jobs' streams a printer keeps, the newest.
constexpr int kept_streams_per_printer = 10;

// The sheet a kept job was printed on, for drawing it, in hundredths of a
// millimetre (media-col).
struct kept_sheet {
  int width;        // media-size x-dimension
  int left_margin;  // media-left-margin: from the paper's edge to the head's position 0
};

// One job's copy while the job prints: the file, and the sink the job
// writes to (the device's, with every byte it takes copied).
struct kept_stream {
  FILE* file;           // nullptr when no copy is kept
  printer_sink device;  // the device's own sink
  int printer_id;
  int job_id;
};

// Sets the folder the copies go to (the server's spool folder) and removes
// the copies a previous server left there: PAPPL forgets every job when it
// stops. Call once, before any job.
void start_stream_keeper(const char* folder);

// Starts job's copy in front of device; a copy that cannot be made is
// logged and the job prints without one. Drops the printer's copies beyond
// the newest. Returns the sink the job writes to.
printer_sink begin_kept_stream(kept_stream* kept, pappl_job_t* job, const kept_sheet& sheet,
                               const printer_sink& device);

// Closes job's copy (again is harmless).
void end_kept_stream(kept_stream* kept);

// The ids of printer's jobs that PAPPL still has and whose stream is kept,
// newest first. Drops the copies of jobs it forgot and those beyond the
// newest kept_streams_per_printer.
std::vector<int> kept_job_ids(pappl_printer_t* printer);

// Reads a kept stream into bytes, with the sheet it was printed on (the
// printer's default media when the job's is not known). Returns false when
// the job has no kept stream.
bool read_kept_stream(pappl_printer_t* printer, int job_id, std::vector<unsigned char>& bytes, kept_sheet* sheet);

// Removes every copy of a printer (it is being deleted). Calls no PAPPL
// function, so it is safe wherever PAPPL holds its locks.
void remove_kept_streams(int printer_id);

// Drops the copies of every printer's forgotten jobs (a timer of the main
// loop).
bool prune_all_kept_streams(pappl_system_t* system, void* context);
