/*
 * Checks that Exception keeps a message with non-ASCII characters intact, both as a QString and
 * through what(), also via std::exception.
 */
#include "platform/Exception.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesItsMessageInBothForms) {
    const Exception e(QString::fromUtf8("Circuit de la Sarthe – 13,6 km"));
    EXPECT_EQ(e.Message(), QString::fromUtf8("Circuit de la Sarthe – 13,6 km"));
    EXPECT_STREQ(e.what(), "Circuit de la Sarthe – 13,6 km");
    const std::exception& base = e;
    EXPECT_STREQ(base.what(), e.what());
}
