// The PAPPL driver callback: the capabilities and callbacks of the three
// drivers, from the head table.
#pragma once

#include <pappl/pappl.h>

// The drivers, for papplSystemSetPrinterDrivers.
extern pappl_pr_driver_t app_drivers[];
extern const int app_driver_count;

bool fill_driver(pappl_system_t* system, const char* driver_name, const char* device_uri, const char* device_id,
                 pappl_pr_driver_data_t* data, ipp_t** attributes, void* context);
