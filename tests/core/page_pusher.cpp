#include "core/page_pusher.h"

#include <utility>

#include "output/band_assembly.h"
#include "output/setup.h"

namespace {

// Notes the call that failed; the job ends with its result.
void note_failure(job_pusher& pusher, push_call call, int result) {
  pusher.failed = true;
  pusher.failure = {call, pusher.page_index, pusher.line, result};
  pusher.phase = PUSH_DONE;
  pusher.result = result;
}

// Ends the job after a call of the page (begin_page, push_line,
// finish_page) returned result, as the filter's job driver does: a
// cancelled job writes its tail; a failed page still gets its form feed and
// the job its end, and keeps the failure as its result.
void end_after_page_failure(job_pusher& pusher, push_call call, int result) {
  note_failure(pusher, call, result);
  if (result == RESULT_CANCELLED) {
    pusher.result = cancel_job(pusher.job);
    return;
  }
  if (end_page(pusher.job) == RESULT_CANCELLED) {
    pusher.result = cancel_job(pusher.job);
    return;
  }
  pusher.end_job_result = end_job(pusher.job);
}

// The page's last calls: finish_page, then end_page.
void finish(job_pusher& pusher) {
  int result = finish_page(pusher.job);
  if (result != RESULT_OK) return end_after_page_failure(pusher, CALL_FINISH_PAGE, result);
  result = end_page(pusher.job);
  if (result != RESULT_OK) {
    note_failure(pusher, CALL_END_PAGE, result);
    if (result == RESULT_CANCELLED)
      pusher.result = cancel_job(pusher.job);
    else
      pusher.end_job_result = end_job(pusher.job);
    return;
  }
  ++pusher.page_index;
  pusher.phase = PUSH_BEGIN_PAGE;
}

}  // namespace

page_geometry geometry_of_page(const test_page& page) {
  return {page.width, page.height, page.h_dpi, page.v_dpi, page.row_count};
}

void start_pusher(job_pusher& pusher, job_context* job, std::vector<test_page> pages) {
  pusher = job_pusher{};
  pusher.job = job;
  pusher.pages = std::move(pages);
  pusher.phase = PUSH_EXIT_PACKET;
}

bool push_step(job_pusher& pusher) {
  job_context* job = pusher.job;
  switch (pusher.phase) {
    case PUSH_EXIT_PACKET:
      exit_packet_mode(job);
      pusher.phase = PUSH_BEGIN_PAGE;
      break;
    case PUSH_BEGIN_PAGE: {
      if (pusher.page_index == pusher.pages.size()) {
        pusher.line = 0;
        const int result = end_job(job);
        pusher.end_job_result = result;
        if (result != RESULT_OK) note_failure(pusher, CALL_END_JOB, result);
        pusher.phase = PUSH_DONE;
        pusher.result = result;
        break;
      }
      ++job->page_count;
      pusher.line = 0;
      const test_page& page = pusher.pages[pusher.page_index];
      int result = begin_page(job, geometry_of_page(page));
      if (result != RESULT_OK) {
        end_after_page_failure(pusher, CALL_BEGIN_PAGE, result);
        break;
      }
      pusher.phase = page.height == 0 ? PUSH_FINISH_PAGE : PUSH_LINE;
      break;
    }
    case PUSH_LINE: {
      const test_page& page = pusher.pages[pusher.page_index];
      pusher.line_bytes = page_line(page, pusher.line);
      int result = push_line(job, reinterpret_cast<const unsigned char*>(pusher.line_bytes.data()));
      if (result != RESULT_OK) {
        end_after_page_failure(pusher, CALL_PUSH_LINE, result);
        break;
      }
      if (++pusher.line == page.height) pusher.phase = PUSH_FINISH_PAGE;
      break;
    }
    case PUSH_FINISH_PAGE:
      finish(pusher);
      break;
    case PUSH_DONE:
      break;
  }
  return pusher.phase != PUSH_DONE;
}

int push_to_end(job_pusher& pusher) {
  while (push_step(pusher)) {
  }
  return pusher.result;
}
