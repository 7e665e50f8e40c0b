/*
 * Turns a driver name into the capabilities, callbacks and IPP attributes that PAPPL needs for a
 * printer. fill_driver looks the name up in the head table, copies that head's figures and the
 * shared media lists into the driver data, and has set_default_media build the loaded media from
 * them. It then walks the vendor option table and advertises the options this head offers through
 * add_vendor_attributes.
 */
#include "driver.h"

#include <cstring>

#include "heads.h"
#include "job_preview.h"
#include "printer_callbacks.h"
#include "raster_job.h"
#include "raw_job.h"
#include "test_page.h"
#include "vendor_options.h"

// Each name must equal a driver name in the heads table: find_head compares them exactly, and
// fill_driver refuses a name it does not find.
pappl_pr_driver_t app_drivers[] = {
    {"dmpr9", "9-pin dot-matrix printer (8-dot bit images)", nullptr, nullptr},
    {"dmpr24", "24-pin dot-matrix printer (8- and 24-dot bit images)", nullptr, nullptr},
    {"dmpr48", "48-dot dot-matrix printer (8-, 24- and 48-dot bit images)", nullptr, nullptr},
};
// Counted here because sizeof needs the array's bound, which the extern declaration in the header
// does not give.
const int app_driver_count = sizeof app_drivers / sizeof app_drivers[0];

namespace {

// The attributes that advertise an option: NAME-supported and NAME-default.
void add_vendor_attributes(const vendor_option& option, ipp_t* attributes) {
  // Room for an option name of up to 117 characters: with "-supported" (10) and the terminator
  // that makes 128. snprintf would cut a longer one short.
  char name[128];
  snprintf(name, sizeof name, "%s-supported", option.name);
  char default_name[128];
  snprintf(default_name, sizeof default_name, "%s-default", option.name);
  switch (option.kind) {
    case VENDOR_KEYWORD: {
      // The keyword list ends with a nullptr, but ippAddStrings wants a count.
      int count = 0;
      while (option.keywords[count] != nullptr) ++count;
      ippAddStrings(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, name, count, nullptr, option.keywords);
      ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, default_name, nullptr, option.default_value);
      break;
    }
    case VENDOR_BOOLEAN:
      // The 1 says that the option is supported; it is not its value. The default is true only for
      // the exact text "true".
      ippAddBoolean(attributes, IPP_TAG_PRINTER, name, 1);
      ippAddBoolean(attributes, IPP_TAG_PRINTER, default_name, strcmp(option.default_value, "true") == 0);
      break;
    case VENDOR_RANGE:
      ippAddRange(attributes, IPP_TAG_PRINTER, name, option.min, option.max);
      // Defaults are held as text for every kind of option, so a range's default is converted to a
      // number first.
      ippAddInteger(attributes, IPP_TAG_PRINTER, IPP_TAG_INTEGER, default_name, vendor_integer(option, option.default_value));
      break;
  }
}

// The ready and default media: Letter on continuous stock.
void set_default_media(pappl_pr_driver_data_t* data) {
  pappl_media_col_t& media = data->media_ready[0];
  // Zeroing leaves both form offsets at 0 and ends the strings, since each strncpy below copies at
  // most size - 1 bytes.
  memset(&media, 0, sizeof media);
  // The result is used unchecked, so default_media must stay a name libcups can resolve. Letter
  // gives 21590 by 27940 hundredths of a millimetre.
  const pwg_media_t* size = pwgMediaForPWG(default_media);
  strncpy(media.size_name, default_media, sizeof media.size_name - 1);
  media.size_width = size->width;
  media.size_length = size->length;
  media.left_margin = media.right_margin = margin_left_right_hmm;
  media.top_margin = media.bottom_margin = margin_top_bottom_hmm;
  strncpy(media.source, data->source[0], sizeof media.source - 1);
  strncpy(media.type, default_media_type, sizeof media.type - 1);
  media.tracking = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->media_default = media;
}

}  // namespace

bool fill_driver(pappl_system_t*, const char* driver_name, const char*, const char*, pappl_pr_driver_data_t* data,
                 ipp_t** attributes, void*) {
  const head_description* head = find_head(driver_name);
  // An unknown name fails before data or attributes are touched.
  if (head == nullptr) return false;

  data->printfile_cb = print_raw_file;
  // PAPPL calls these five in order: job start, then page start, lines and page end for each page,
  // then job end.
  data->rstartjob_cb = start_raster_job;
  data->rstartpage_cb = start_raster_page;
  data->rwriteline_cb = write_raster_line;
  data->rendpage_cb = end_raster_page;
  data->rendjob_cb = end_raster_job;
  data->status_cb = update_printer_status;
  data->identify_cb = identify_printer;
  data->testpage_cb = make_test_page;
  data->delete_cb = preview_printer_deleted;
  data->format = raw_stream_format;

  strncpy(data->make_and_model, head->make_and_model, sizeof data->make_and_model - 1);
  data->ppm = head->pages_per_minute;
  data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_LABEL;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->color_supported = PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  // Gray only: the app makes the dots itself from whatever resolution the
  // client sends (PAPPL's own 8-to-1-bit path overruns its line buffer
  // when the client's raster is wider than the job's).
  data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;

  data->num_resolution = advertised_resolutions;
  for (int i = 0; i < advertised_resolutions; ++i) {
    data->x_resolution[i] = head->resolutions[i][0];
    data->y_resolution[i] = head->resolutions[i][1];
  }
  // Entry 1 is the normal resolution: 180 x 180 for dmpr48, whose entry 2 is 360 x 360.
  data->x_default = head->resolutions[1][0];
  data->y_default = head->resolutions[1][1];

  data->left_right = margin_left_right_hmm;
  data->bottom_top = margin_top_bottom_hmm;
  data->num_media = media_name_count;
  for (int i = 0; i < media_name_count; ++i) data->media[i] = media_names[i];
  data->num_source = 1;
  data->source[0] = "main";
  data->num_type = media_type_count;
  for (int i = 0; i < media_type_count; ++i) data->type[i] = media_types[i];
  data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->top_offset_supported[0] = data->left_offset_supported[0] = -max_form_offset_hmm;
  data->top_offset_supported[1] = data->left_offset_supported[1] = max_form_offset_hmm;
  // Must follow the source list, because it copies source[0] into the ready media.
  set_default_media(data);

  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_SOUND;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_SOUND;

  *attributes = ippNew();
  data->num_vendor = 0;
  for (const vendor_option& option : vendor_options) {
    if (!head_offers(*head, option)) continue;
    // Skipped options take no slot, so the vendor names stay contiguous and num_vendor counts just
    // those offered.
    data->vendor[data->num_vendor++] = option.name;
    add_vendor_attributes(option, *attributes);
  }
  return true;
}
