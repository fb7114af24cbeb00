/*
 * Runs a libcurl easy handle on a multi handle that lasts as long as the object. perform() adds
 * the handle, alternates curl_multi_perform with a poll until that handle's completion message
 * arrives, then takes it out again. stop() raises the atomic flag before waking the poll, so the
 * woken loop finds it set. Nothing here lowers the flag again.
 */
#include "common/CurlPerformer.h"

namespace {

// How long one wait lasts at most; libcurl's own timers shorten it.
constexpr int kPollMs = 1000;

} // namespace

CurlPerformer::CurlPerformer() : m_multi(curl_multi_init()) {}

CurlPerformer::~CurlPerformer()
{
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

CURLcode CurlPerformer::perform(CURL *easy)
{
    if (!m_multi)
        return CURLE_OUT_OF_MEMORY;
    if (m_stop)
        return CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    CURLcode result = CURLE_OK;
    CURLMcode multi = CURLM_OK;
    bool done = false;
    while (!done && multi == CURLM_OK) {
        int running = 0;
        multi = curl_multi_perform(m_multi, &running);
        if (multi != CURLM_OK)
            break;
        int left = 0;
        while (const CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                // Copied out at once, because libcurl's message does not outlive the handle's
                // removal below.
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        // Checked after the work and before the wait, so a stop between the two wakes that wait.
        if (m_stop) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        multi = curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
    }
    if (multi != CURLM_OK)
        result = multi == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
    // Every way out of the loop passes here, so the easy handle can be added again later.
    curl_multi_remove_handle(m_multi, easy);
    return result;
}

void CurlPerformer::stop()
{
    m_stop = true;
    if (m_multi)
        curl_multi_wakeup(m_multi);
}
