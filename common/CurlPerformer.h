#pragma once

#include <curl/curl.h>

#include <atomic>

// The transfers of one libcurl easy handle, run as curl_easy_perform runs them (on a multi handle of their
// own, whose connections stay between transfers until the performer goes), except that stop() ends the
// transfer under way at once from another thread. libcurl's progress call hears a cancel only about a
// second later, which would hold the thread that ends the transfer; the wait here is woken instead.
class CurlPerformer
{
public:
    CurlPerformer();
    // Closes the connections kept (a protocol's sign-off included); the easy handle must not be in a transfer.
    ~CurlPerformer();
    CurlPerformer(const CurlPerformer &) = delete;
    CurlPerformer &operator=(const CurlPerformer &) = delete;

    // The transfer of easy to its end, as curl_easy_perform gives it; CURLE_ABORTED_BY_CALLBACK once stop()
    // was called, before or during it.
    CURLcode perform(CURL *easy);
    // From any thread, never waiting: the transfer under way ends, and every later one too.
    void stop();
    bool stopped() const { return m_stop.load(); }

private:
    CURLM *m_multi = nullptr;
    std::atomic<bool> m_stop{false};
};
