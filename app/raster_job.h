// The raster callbacks of the drivers: PAPPL pushes a job's pages and lines;
// each job gets its own printer core job, writing to the device, logging to
// the job's log. The client's 8-bit gray lines become the printer's 1-bit
// lines here (gray_dots), reduced to the page's bit-image mode.
#pragma once

#include <pappl/pappl.h>

bool start_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool start_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool write_raster_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                       const unsigned char* line);
bool end_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool end_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
