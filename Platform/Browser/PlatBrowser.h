// PlatBrowser.h: opening a web address in the user's browser.
#pragma once

// The browser, behind an interface so that tests can record what would be opened (CPlatBrowserFake).
class CPlatBrowser {
public:
    // Starts the user's browser on url (UTF-8; the caller has checked that it is a web address). True when
    // the opener was started; whether the browser then shows the page is not known. Any thread.
    virtual bool Open(const char* url) = 0;

protected:
    ~CPlatBrowser() = default;
};

// The desktop's opener: runs "xdg-open" (found on PATH) with the address as its one argument, never through a
// shell. Openers that have finished are reaped at the next call.
CPlatBrowser* PlatBrowserSystem();
