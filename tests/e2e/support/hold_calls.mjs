// Holding bridge calls of one operation, so a journey can look at the screen while the call runs.

/**
 * Holds every call of `operation` from `page` at the bridge until `release()` lets the oldest one
 * through; `release()` waits for a call to arrive first, so no call is let through unseen.
 */
export async function holdCalls(page, operation) {
  const held = [];
  const arrived = [];
  await page.route('**/__bridge/call', async (route) => {
    const body = JSON.parse(route.request().postData() ?? '{}');
    if (body.args?.[1] === operation) {
      await new Promise((resolve) => {
        held.push(resolve);
        for (const wake of arrived.splice(0)) wake();
      });
    }
    await route.continue();
  });
  return {
    async release() {
      while (held.length === 0) await new Promise((wake) => arrived.push(wake));
      held.shift()();
    },
  };
}
