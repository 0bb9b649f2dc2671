# The release as the first entry of debian/changelog names it, the one place where the version and
# the release's date are written: tarvik_read_release(CHANGELOG), called before project(), which
# takes the version from it, sets
#
#   TARVIK_VERSION           the program's version, the entry's upstream version: 2.0.1
#   TARVIK_PACKAGE_REVISION  the package's revision, which changes to the packaging alone raise: 1
#   TARVIK_RELEASE_TIME      the entry's time in seconds since the epoch: the SOURCE_DATE_EPOCH of
#                            every package, so that the same sources make the same bytes
#   TARVIK_RELEASE_DATE      that time's day in UTC, YYYY-MM-DD, as the manual page shows it
#
# Read here rather than with dpkg-parsechangelog so that a build needs nothing of dpkg's; a test
# compares the two (tests/scripts/versions_test.sh).

# tarvik_read_release(CHANGELOG): sets the variables above from CHANGELOG.
function(tarvik_read_release changelog)
  set(tarvik_changelog ${changelog})
  file(STRINGS ${tarvik_changelog} tarvik_entry_line LIMIT_COUNT 1)
  if(NOT tarvik_entry_line MATCHES "^tarvikvalidate \\(([0-9]+\\.[0-9]+\\.[0-9]+)-([0-9]+)\\) ")
    message(FATAL_ERROR "${tarvik_changelog}: the first line names no version UPSTREAM-REVISION "
                        "of tarvikvalidate: \"${tarvik_entry_line}\"")
  endif()
  set(TARVIK_VERSION ${CMAKE_MATCH_1})
  set(TARVIK_PACKAGE_REVISION ${CMAKE_MATCH_2})

  # The first entry's closing line: " -- NAME <ADDRESS>  Sat, 12 Dec 2026 12:00:00 +0000".
  file(STRINGS ${tarvik_changelog} tarvik_trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(clock "([0-9][0-9]):([0-9][0-9]):([0-9][0-9])")
  if(NOT tarvik_trailer MATCHES
     ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ${clock} ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${tarvik_changelog}: the first entry's closing line has no date in the "
                        "changelog's form: \"${tarvik_trailer}\"")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(month_name ${CMAKE_MATCH_2})
  list(FIND month_names ${month_name} month)
  set(year ${CMAKE_MATCH_3})
  set(hour ${CMAKE_MATCH_4})
  set(minute ${CMAKE_MATCH_5})
  set(second ${CMAKE_MATCH_6})
  set(offset_sign ${CMAKE_MATCH_7})
  set(offset_hours ${CMAKE_MATCH_8})
  set(offset_minutes ${CMAKE_MATCH_9})
  if(month LESS 0)
    message(FATAL_ERROR "${tarvik_changelog}: no month \"${month_name}\" in the first entry's date")
  endif()
  math(EXPR month "${month} + 1")
  # Without leading zeros, which math() would take for octal.
  foreach(part IN ITEMS day hour minute second offset_hours offset_minutes)
    string(REGEX REPLACE "^0([0-9])$" "\\1" ${part} "${${part}}")
  endforeach()

  # Days from 1970-01-01 to the civil date: years counted from March, so that the leap day comes
  # last, in eras of 400 years (146097 days); 719468 days lie between 0000-03-01 and 1970-01-01.
  if(month LESS_EQUAL 2)
    math(EXPR march_year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    set(march_year ${year})
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${march_year} / 400")
  math(EXPR year_of_era "${march_year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR TARVIK_RELEASE_TIME "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second}
                                 - (${offset_sign}1) * (${offset_hours} * 3600 + ${offset_minutes} * 60)")

  # string(TIMESTAMP) tells the time SOURCE_DATE_EPOCH names, when set.
  set(outer_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${TARVIK_RELEASE_TIME})
  string(TIMESTAMP TARVIK_RELEASE_DATE "%Y-%m-%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${outer_epoch}")
  foreach(result IN ITEMS TARVIK_VERSION TARVIK_PACKAGE_REVISION TARVIK_RELEASE_TIME
                          TARVIK_RELEASE_DATE)
    set(${result} ${${result}} PARENT_SCOPE)
  endforeach()
endfunction()
