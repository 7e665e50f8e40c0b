// The printer's Preview page: the jobs still in its history whose printer
// stream is kept (stream_keeper), and the chosen one (the newest by
// default) page by page as the printer put it on paper, each page a PNG
// drawn on the spot (stream_png) with the printable area shaded and the
// form's offsets marked.
//
//   /PRINTER/preview            the page;  ?job=ID chooses the job
//   /PRINTER/preview.png        ?job=ID&page=N (from 1): one page's PNG
//
// Every query value is checked: names other than these are 400, values that
// are not whole numbers from 1 are 400, a job or page that does not exist is
// 404.
#pragma once

#include <cstdint>
#include <vector>

#include <pappl/pappl.h>

#include "stream_png.h"

// Adds the pages and the printer's "Preview" link, once per printer.
void add_preview_pages(pappl_printer_t* printer);

// The sheet printer has loaded now (its media-col-default): the paper's
// width, its left margin and the form's offsets.
preview_sheet printer_sheet(pappl_printer_t* printer);

// Answers a request with page_number (from 1) of any printer stream drawn
// on sheet as a PNG: 200, or 404 when the stream has no such page. For the
// kept jobs and for streams made on the spot (an alignment page).
bool respond_stream_page(pappl_client_t* client, const std::vector<unsigned char>& stream, uint32_t page_number,
                         const preview_sheet& sheet);

// The drivers' delete callback: the printer's kept streams go with it.
void preview_printer_deleted(pappl_printer_t* printer, pappl_pr_driver_data_t* data);
