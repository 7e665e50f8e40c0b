/*
 * Supplies the settings each new job starts with.
 */
#include "job_settings.h"

#include "output/printer_commands.h"

job_settings default_settings() {
  job_settings settings{};
  settings.allowed_modes = all_bit_image_modes;
  // Zero, left by the initialiser, would mean standard quality.
  settings.quality = command_not_sent;
  settings.direction = command_not_sent;
  return settings;
}
