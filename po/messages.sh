# Sourced by po/update-po and po/check-translations: how the template of
# wksbind-cli's messages is made from the sources.

# make_template FILE: the template, from every source of cli/ and gateway/ in
# name order.
make_template() {
  local version
  version=$(sed -n 's/^project(WksBind VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  # shellcheck disable=SC2046
  xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=TrPlural:1,2 \
    --keyword=N_ --flag=Tr:1:c-format --flag=TrPlural:1:c-format --flag=TrPlural:2:c-format \
    --flag=N_:1:c-format --add-comments=TRANSLATORS: --sort-by-file --add-location=file --no-wrap \
    --package-name=wksbind-cli --package-version="$version" \
    --copyright-holder="the WksBind authors" --msgid-bugs-address="the WksBind issue tracker" \
    -o "$1" $(LC_ALL=C ls cli/*.cpp cli/*.h gateway/*.cpp gateway/*.h)
}

# The languages of po/LINGUAS, one a line.
languages() {
  grep -v '^#' po/LINGUAS | grep -v '^[[:space:]]*$'
}
