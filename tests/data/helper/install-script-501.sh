set -e
install -d -m 755 -o root -g wheel /Library/PrivilegedHelperTools
install -m 755 -o root -g wheel '/Users/ann/My Apps/vorn'\''s.app/Contents/Resources/vorn' /Library/PrivilegedHelperTools/local.vorn.helper
/usr/bin/xattr -c /Library/PrivilegedHelperTools/local.vorn.helper 2>/dev/null || true
install -d -m 755 -o root -g wheel '/Library/Application Support/vorn/geo'
if [ -f '/Users/ann/My Apps/vorn'\''s.app/Contents/Resources/geoip.dat' ]; then install -m 644 -o root -g wheel '/Users/ann/My Apps/vorn'\''s.app/Contents/Resources/geoip.dat' '/Library/Application Support/vorn/geo/geoip.dat'; fi
if [ -f '/Users/ann/My Apps/vorn'\''s.app/Contents/Resources/geosite.dat' ]; then install -m 644 -o root -g wheel '/Users/ann/My Apps/vorn'\''s.app/Contents/Resources/geosite.dat' '/Library/Application Support/vorn/geo/geosite.dat'; fi
echo PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4KPCFET0NUWVBFIHBsaXN0IFBVQkxJQyAiLS8vQXBwbGUvL0RURCBQTElTVCAxLjAvL0VOIiAiaHR0cDovL3d3dy5hcHBsZS5jb20vRFREcy9Qcm9wZXJ0eUxpc3QtMS4wLmR0ZCI+CjxwbGlzdCB2ZXJzaW9uPSIxLjAiPgo8ZGljdD4KICA8a2V5PkxhYmVsPC9rZXk+CiAgPHN0cmluZz5sb2NhbC52b3JuLmhlbHBlcjwvc3RyaW5nPgogIDxrZXk+UHJvZ3JhbUFyZ3VtZW50czwva2V5PgogIDxhcnJheT4KICAgIDxzdHJpbmc+L0xpYnJhcnkvUHJpdmlsZWdlZEhlbHBlclRvb2xzL2xvY2FsLnZvcm4uaGVscGVyPC9zdHJpbmc+CiAgICA8c3RyaW5nPl9faGVscGVyPC9zdHJpbmc+CiAgICA8c3RyaW5nPi0tdWlkPC9zdHJpbmc+CiAgICA8c3RyaW5nPjUwMTwvc3RyaW5nPgogIDwvYXJyYXk+CiAgPGtleT5SdW5BdExvYWQ8L2tleT4KICA8dHJ1ZS8+CiAgPGtleT5LZWVwQWxpdmU8L2tleT4KICA8dHJ1ZS8+CiAgPGtleT5TdGFuZGFyZEVycm9yUGF0aDwva2V5PgogIDxzdHJpbmc+L3Zhci9sb2cvbG9jYWwudm9ybi5oZWxwZXIubG9nPC9zdHJpbmc+CjwvZGljdD4KPC9wbGlzdD4K | /usr/bin/base64 -D > /Library/LaunchDaemons/local.vorn.helper.plist.new
chown root:wheel /Library/LaunchDaemons/local.vorn.helper.plist.new
chmod 644 /Library/LaunchDaemons/local.vorn.helper.plist.new
mv -f /Library/LaunchDaemons/local.vorn.helper.plist.new /Library/LaunchDaemons/local.vorn.helper.plist
/bin/launchctl bootout system/local.vorn.helper 2>/dev/null || true
/bin/launchctl bootstrap system /Library/LaunchDaemons/local.vorn.helper.plist