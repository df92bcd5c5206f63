// A missing client library stops the window's creation with the message the
// operator is shown.

#include "Form.h"
#include "MemoryView.h"

#include "fbkit/Client.h"

#include <gtest/gtest.h>

TEST(ClientLibrary, MissingLibraryStopsTheWindow) {
    fbkit::Client::setLibraryName("libfbclient-not-installed.so.2");
    catloader::MemoryView view;
    try {
        catloader::Form form(view);
        FAIL() << "the form was created";
    } catch (const fbkit::ClientLibraryMissing& e) {
        EXPECT_STREQ(e.what(),
                     "InterBase library libfbclient-not-installed.so.2 not found in the path. Please "
                     "install InterBase to use this functionality");
    }
}
