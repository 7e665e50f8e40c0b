#include "serial_settings.h"

#include <cstdio>
#include <cstring>

namespace {

// The speeds the app sets, and their termios constants: the rates serial
// printers offer, 300 to 230400 bits per second.
struct baud_rate {
  uint32_t baud;
  speed_t speed;
};
const baud_rate baud_rates[] = {{300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
                                {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},
                                {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};

// A keyword value of the URI and the setting it stands for.
struct keyword_value {
  const char* word;
  uint8_t value;
};
const keyword_value parity_words[] = {{"none", PARITY_NONE}, {"even", PARITY_EVEN}, {"odd", PARITY_ODD}};
const keyword_value flow_words[] = {{"xonxoff", FLOW_XONXOFF}, {"rtscts", FLOW_RTSCTS}, {"none", FLOW_NONE}};
const keyword_value data_bits_words[] = {{"7", 7}, {"8", 8}};
const keyword_value stop_bits_words[] = {{"1", 1}, {"2", 2}};

// The keys of the query, in the order the reasons list them.
enum serial_key { KEY_BAUD, KEY_BITS, KEY_PARITY, KEY_STOP, KEY_FLOW, key_count };
const char* const key_names[key_count] = {"baud", "bits", "parity", "stop", "flow"};

// The flow control characters of XON/XOFF: DC1 resumes, DC3 holds.
constexpr unsigned char xon_char = 0x11;
constexpr unsigned char xoff_char = 0x13;

// The table entry of a rate, or nullptr.
const baud_rate* find_baud(uint32_t baud) {
  for (const baud_rate& rate : baud_rates)
    if (rate.baud == baud) return &rate;
  return nullptr;
}

// The entry of a whole keyword (case counts), or nullptr.
template <size_t n>
const keyword_value* find_word(const keyword_value (&words)[n], const std::string& word) {
  for (const keyword_value& entry : words)
    if (word == entry.word) return &entry;
  return nullptr;
}

// The keyword of a setting, for the URIs the app writes.
template <size_t n>
const char* word_of(const keyword_value (&words)[n], uint8_t value) {
  for (const keyword_value& entry : words)
    if (entry.value == value) return entry.word;
  return "";
}

// The values a key takes, for a reason: "none, even, odd".
template <size_t n>
std::string word_list(const keyword_value (&words)[n]) {
  std::string list;
  for (const keyword_value& entry : words) list += (list.empty() ? "" : ", ") + std::string(entry.word);
  return list;
}

// The rates the app sets, for a reason: "300, 600, ...".
std::string baud_list() {
  std::string list;
  for (const baud_rate& rate : baud_rates) list += (list.empty() ? "" : ", ") + std::to_string(rate.baud);
  return list;
}

// Reads a whole decimal number of at most 9 digits; false for anything else.
bool read_decimal(const std::string& text, uint32_t* number) {
  if (text.empty() || text.size() > 9) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  *number = value;
  return true;
}

// Writes the reason a URI is refused ("The serial device URI '...' WHY.")
// and returns 22.
int refuse(char* reason, size_t reason_size, const char* uri, const std::string& why) {
  snprintf(reason, reason_size, "The serial device URI '%s' %s.", uri, why.c_str());
  return 22;
}

// Sets one key's value. Returns false with the reason's tail when the value
// is not one of the key's.
bool set_value(serial_key key, const std::string& value, serial_settings* settings, std::string* why) {
  const keyword_value* word = nullptr;
  switch (key) {
    case KEY_BAUD: {
      uint32_t baud = 0;
      if (read_decimal(value, &baud) && find_baud(baud) != nullptr) {
        settings->baud = baud;
        return true;
      }
      *why = "has baud=" + value + ", not a rate the app sets (" + baud_list() + ")";
      return false;
    }
    case KEY_BITS:
      if ((word = find_word(data_bits_words, value)) != nullptr) settings->data_bits = word->value;
      else *why = "has bits=" + value + ", not " + word_list(data_bits_words);
      break;
    case KEY_PARITY:
      if ((word = find_word(parity_words, value)) != nullptr) settings->parity = static_cast<serial_parity>(word->value);
      else *why = "has parity=" + value + ", not " + word_list(parity_words);
      break;
    case KEY_STOP:
      if ((word = find_word(stop_bits_words, value)) != nullptr) settings->stop_bits = word->value;
      else *why = "has stop=" + value + ", not " + word_list(stop_bits_words);
      break;
    case KEY_FLOW:
      if ((word = find_word(flow_words, value)) != nullptr) settings->flow = static_cast<serial_flow>(word->value);
      else *why = "has flow=" + value + ", not " + word_list(flow_words);
      break;
    case key_count: break;
  }
  return word != nullptr;
}

}  // namespace

int parse_serial_uri(const char* uri, serial_settings* settings, char* reason, size_t reason_size) {
  *settings = {"", default_baud, default_data_bits, default_parity, default_stop_bits, default_flow};
  const std::string prefix = std::string(serial_scheme) + ":";
  if (uri == nullptr || strncmp(uri, prefix.c_str(), prefix.size()) != 0)
    return refuse(reason, reason_size, uri != nullptr ? uri : "", "does not begin with " + prefix);
  const std::string rest(uri + prefix.size());
  const size_t query_start = rest.find('?');
  settings->path = rest.substr(0, query_start);
  if (settings->path.size() < 2 || settings->path[0] != '/')
    return refuse(reason, reason_size, uri, "does not name a port by its absolute path, such as /dev/ttyS0");
  for (unsigned char c : settings->path)
    if (c < 0x20 || c == 0x7F || c == '#')
      return refuse(reason, reason_size, uri, "has a control character or '#' in its path");
  if (query_start == std::string::npos) return 0;

  // key=value pairs, each key once.
  const std::string query = rest.substr(query_start + 1);
  bool seen[key_count] = {};
  size_t start = 0;
  while (true) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (pair.empty() || equals == std::string::npos)
      return refuse(reason, reason_size, uri, "has '" + pair + "' where a key=value pair belongs");
    const std::string key = pair.substr(0, equals);
    int index = 0;
    while (index < key_count && key != key_names[index]) ++index;
    if (index == key_count)
      return refuse(reason, reason_size, uri, "has the unknown key '" + key + "' (keys: baud, bits, parity, stop, flow)");
    if (seen[index]) return refuse(reason, reason_size, uri, "gives " + key + " twice");
    seen[index] = true;
    std::string why;
    if (!set_value(static_cast<serial_key>(index), pair.substr(equals + 1), settings, &why))
      return refuse(reason, reason_size, uri, why);
    if (end == query.size()) return 0;
    start = end + 1;
  }
}

std::string default_serial_uri(const char* path) {
  return std::string(serial_scheme) + ":" + path + "?baud=" + std::to_string(default_baud) +
         "&flow=" + word_of(flow_words, default_flow);
}

void apply_serial_settings(const serial_settings& settings, termios* t) {
  // No processing either way: the bit images reach the printer unchanged.
  cfmakeraw(t);
  t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL: the printer's modem lines neither hold the open nor hang up
  // the port; CREAD: its XON/XOFF and replies are received.
  t->c_cflag |= CLOCAL | CREAD | (settings.data_bits == 7 ? CS7 : CS8);
  if (settings.parity != PARITY_NONE) t->c_cflag |= PARENB | (settings.parity == PARITY_ODD ? PARODD : 0);
  if (settings.stop_bits == 2) t->c_cflag |= CSTOPB;

  // IXON: an XOFF the printer sends holds the port's output until its XON;
  // without IXANY nothing else resumes it. The printer's flow control is
  // taken out of what it sends; the bytes to it (binary bit images, which
  // may hold 0x11 and 0x13) are never looked at.
  t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (settings.flow == FLOW_XONXOFF) t->c_iflag |= IXON;
  if (settings.flow == FLOW_RTSCTS) t->c_cflag |= CRTSCTS;
  t->c_cc[VSTART] = xon_char;
  t->c_cc[VSTOP] = xoff_char;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;

  const baud_rate* rate = find_baud(settings.baud);
  const speed_t speed = rate != nullptr ? rate->speed : B9600;
  cfsetispeed(t, speed);
  cfsetospeed(t, speed);
}

const char* serial_setting_not_held(const serial_settings& settings, const termios& t) {
  termios want = t;
  apply_serial_settings(settings, &want);
  if (cfgetospeed(&t) != cfgetospeed(&want)) return "the speed";
  if ((t.c_cflag & CSIZE) != (want.c_cflag & CSIZE)) return "the data bits";
  if ((t.c_cflag & (PARENB | PARODD)) != (want.c_cflag & (PARENB | PARODD))) return "the parity";
  if ((t.c_cflag & CSTOPB) != (want.c_cflag & CSTOPB)) return "the stop bits";
  if ((t.c_cflag & CRTSCTS) != (want.c_cflag & CRTSCTS) || (t.c_iflag & (IXON | IXANY)) != (want.c_iflag & (IXON | IXANY)))
    return "the flow control";
  return nullptr;
}
