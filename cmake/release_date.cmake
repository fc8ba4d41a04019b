# Writes the release date KESTRIN_RELEASE_DATE (YYYY-MM-DD) the ways its readers want it:
#   KESTRIN_RELEASE_DATE_TEXT     "8 March 2016"                     the Info window
#   KESTRIN_RELEASE_DATE_RFC2822  "Tue, 08 Mar 2016 00:00:00 +0000"  the Debian changelog
if(NOT KESTRIN_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "KESTRIN_RELEASE_DATE '${KESTRIN_RELEASE_DATE}' is not written YYYY-MM-DD")
endif()
set(_year ${CMAKE_MATCH_1})
set(_day ${CMAKE_MATCH_3})
math(EXPR _month_index "${CMAKE_MATCH_2} - 1")
math(EXPR _day_number "${_day}")

set(_months January February March April May June July August September October November December)
list(GET _months ${_month_index} _month)
string(SUBSTRING ${_month} 0 3 _month_short)

# Day of the week by Sakamoto's method; January and February count as months of the year before.
set(_month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
list(GET _month_offsets ${_month_index} _offset)
set(_y ${_year})
if(_month_index LESS 2)
    math(EXPR _y "${_year} - 1")
endif()
math(EXPR _weekday_index "(${_y} + ${_y} / 4 - ${_y} / 100 + ${_y} / 400 + ${_offset} + ${_day_number}) % 7")
set(_weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET _weekdays ${_weekday_index} _weekday)

set(KESTRIN_RELEASE_DATE_TEXT "${_day_number} ${_month} ${_year}")
set(KESTRIN_RELEASE_DATE_RFC2822 "${_weekday}, ${_day} ${_month_short} ${_year} 00:00:00 +0000")
