VANTREL_JOBS=4 VANTREL_CTEST_ARGS="-R desktop|Desktop|Portal|Xsettings|Environment|Symbolic" bash scripts/test.sh 2>&1 | grep -E "tests passed|FAILED|Failed|\*\*\*" | tail -20
