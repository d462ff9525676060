/** The command policy's verdict on one command line; exactly one of the three flags is true. */
export interface CommandDecision {
  allowed: boolean;
  denied: boolean;
  requiresApproval: boolean;
  reason: string;
  command: string;
}
