# Shortcuts for the two set-up commands; build.sh does the work.
.PHONY: run test
run:
	bash build.sh run
test:
	bash build.sh test
