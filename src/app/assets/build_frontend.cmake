# Builds the interface into OUT_DIR: `npm ci` when frontend/node_modules is missing or older than
# the lock file, then `npm run build` (type check and Vite build).
#   cmake -DNPM=... -DFRONTEND_DIR=... -DOUT_DIR=... -P build_frontend.cmake
set(installed "${FRONTEND_DIR}/node_modules/.package-lock.json")
set(lock "${FRONTEND_DIR}/package-lock.json")
if(NOT EXISTS "${installed}" OR "${lock}" IS_NEWER_THAN "${installed}")
  message(STATUS "frontend: npm ci")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
                  WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "frontend: npm ci failed (${status})")
  endif()
endif()
execute_process(COMMAND "${NPM}" run build --silent -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
                WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "frontend: npm run build failed (${status})")
endif()
