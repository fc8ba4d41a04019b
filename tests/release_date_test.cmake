# The release date as the Info window and the Debian changelog write it, for dates where the day
# of the week is easy to get wrong: January and February, leap days, the turn of a century.
# Usage: cmake -DMODULE=cmake/release_date.cmake -P release_date_test.cmake
set(cases
    "2016-03-08|8 March 2016|Tue, 08 Mar 2016 00:00:00 +0000"
    "2024-02-29|29 February 2024|Thu, 29 Feb 2024 00:00:00 +0000"
    "2000-01-01|1 January 2000|Sat, 01 Jan 2000 00:00:00 +0000"
    "1900-03-01|1 March 1900|Thu, 01 Mar 1900 00:00:00 +0000"
    "2023-12-31|31 December 2023|Sun, 31 Dec 2023 00:00:00 +0000"
    "2021-02-28|28 February 2021|Sun, 28 Feb 2021 00:00:00 +0000")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 KESTRIN_RELEASE_DATE)
    list(GET fields 1 text)
    list(GET fields 2 rfc2822)
    include(${MODULE})
    if(NOT KESTRIN_RELEASE_DATE_TEXT STREQUAL text OR NOT KESTRIN_RELEASE_DATE_RFC2822 STREQUAL rfc2822)
        message(SEND_ERROR "${KESTRIN_RELEASE_DATE}: '${KESTRIN_RELEASE_DATE_TEXT}' and "
                           "'${KESTRIN_RELEASE_DATE_RFC2822}', not '${text}' and '${rfc2822}'")
    endif()
endforeach()
