# Debian packages the library calls. Each is added here when the first code needing it lands;
# scripts/setup.sh installs all of them from the start.
