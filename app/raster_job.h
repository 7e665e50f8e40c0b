// The raster callbacks of the drivers: PAPPL pushes a job's pages and lines;
// each job gets its own printer core job, writing to the device, logging to
// the job's log. The client's 8-bit gray lines become the printer's 1-bit
// lines here (gray_dots), reduced to the page's bit-image mode.
#pragma once

#include <pappl/pappl.h>

#include "app_settings.h"

bool start_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool start_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool write_raster_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                       const unsigned char* line);
bool end_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool end_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// The printer's defaults of the app's own attributes, as name=value (free
// them with cupsFreeOptions). For the jobs, and for the test page, which
// writes on it the offset they give.
int printer_defaults(pappl_printer_t* printer, cups_option_t** defaults);

// The form of a job from its media-col.
form_media form_of(const pappl_media_col_t& media);
